import { lazy } from "react";

// What the first screen doesn't show comes in separate files, so the page the window opens with
// is smaller and shows its first list sooner. They are read from the app itself, and fetched
// ahead as soon as the first screen is up, so a dialog opens as quickly as before.
const parts = {
  editor: () => import("../dialogs/ServerEditor"),
  copy: () => import("../dialogs/CopyDialog"),
  registry: () => import("../dialogs/RegistryDialog"),
  remove: () => import("../dialogs/DeleteDialog"),
  logs: () => import("../dialogs/LogDrawer"),
  apply: () => import("../dialogs/ApplyDialog"),
  backups: () => import("../views/BackupsPanel"),
  overview: () => import("../views/OverviewPanel"),
  setupImport: () => import("../dialogs/SetupImportDialog"),
};

export const ServerEditor = lazy(() => parts.editor().then((part) => ({ default: part.ServerEditor })));
export const CopyDialog = lazy(() => parts.copy().then((part) => ({ default: part.CopyDialog })));
export const RegistryDialog = lazy(() => parts.registry().then((part) => ({ default: part.RegistryDialog })));
export const DeleteDialog = lazy(() => parts.remove().then((part) => ({ default: part.DeleteDialog })));
export const LogDrawer = lazy(() => parts.logs().then((part) => ({ default: part.LogDrawer })));
export const ApplyDialog = lazy(() => parts.apply().then((part) => ({ default: part.ApplyDialog })));
export const BackupsPanel = lazy(() => parts.backups().then((part) => ({ default: part.BackupsPanel })));
export const OverviewPanel = lazy(() => parts.overview().then((part) => ({ default: part.OverviewPanel })));

export const SetupImportDialog = lazy(() => parts.setupImport().then((part) => ({ default: part.SetupImportDialog })));

export function loadLaterParts() {
  for (const part of Object.values(parts)) void part();
}
