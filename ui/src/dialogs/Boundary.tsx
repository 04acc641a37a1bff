import { Component, type ReactNode } from "react";
import { Dialog } from "./Dialog";

interface Props {
  // A dialog's failure shows in a dialog of its own; a panel's, in its place.
  kind: "dialog" | "panel";
  // Close takes the failed part away (a dialog closes, a panel goes back to where it came from).
  onClose(): void;
  children: ReactNode;
}

interface State {
  error: string | null;
}

// A sentence is enough: an error's text can quote whatever the part was drawing.
const longest = 300;

export function failureText(error: unknown): string {
  const message = error instanceof Error ? error.message : String(error);
  return `Morvane couldn't show this: ${message.length > longest ? message.slice(0, longest) + "…" : message}`;
}

// What a part of the window that fails to draw leaves: a sentence with Close, while the rest of
// the window keeps working.
export class Boundary extends Component<Props, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: failureText(error) };
  }

  close = () => {
    this.setState({ error: null });
    this.props.onClose();
  };

  render() {
    const { error } = this.state;
    if (error === null) return this.props.children;
    const close = (
      <button className="primary" onClick={this.close}>
        Close
      </button>
    );
    if (this.props.kind === "panel") {
      return (
        <div className="error-box failed-part" role="alert">
          <div className="error-text">{error}</div>
          <div className="row-actions">{close}</div>
        </div>
      );
    }
    return (
      <Dialog label="Morvane couldn't show this" size="small" onDismiss={this.close} head={<h2>Something went wrong</h2>} foot={<><span className="spacer" />{close}</>}>
        <p role="alert">{error}</p>
      </Dialog>
    );
  }
}
