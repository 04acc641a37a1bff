import { hasBridge } from "../lib/bridge";
import { NotInApp } from "./NotInApp";
import { MainView } from "./MainView";

export function App() {
  return hasBridge() ? <MainView /> : <NotInApp />;
}
