import { appLabel, appRow, type AppId, type Scope } from "../lib/apps";
import { commands, errorText, type AppProject, type CodeScopes } from "../lib/commands";

const codeNotes: Record<string, string> = {
  user: "Available in every project, only for you. Saved in ~/.claude.json.",
  local: "Only in this project, only for you. Saved in ~/.claude.json.",
  project:
    "Saved in the project's .mcp.json, so everyone who opens the project gets it (commit it to git). Don't put passwords here: use ${VAR} placeholders. Turning a server off only affects you.",
};

// The picker always shows the scope the list is for, also a project that has since disappeared.
export function CodeScopePicker({ scope, scopes, onScope }: { scope: Scope; scopes: CodeScopes | null; onScope(scope: Scope): void }) {
  const projects = (scopes?.projects ?? []).filter((project) => project.exists);
  const current = scope === "user" ? null : scope.slice(scope.indexOf(":") + 1);
  if (current !== null && !projects.some((project) => project.path === current)) {
    const known = scopes?.projects.find((project) => project.path === current);
    const name = current.slice(current.lastIndexOf("/") + 1) || current;
    projects.push(known ?? { path: current, name, local_count: 0, shared_count: 0, exists: false });
  }
  return (
    <div className="scope">
      <label className="scope-row">
        <span className="muted">Where:</span>
        <select aria-label="Claude Code scope" value={scope} onChange={(event) => onScope(event.target.value)}>
          <option value="user">All projects · {scopes?.user_count ?? 0}</option>
          {projects.map((project) => (
            <optgroup key={project.path} label={`${project.name}  (${project.path})`}>
              <option value={"local:" + project.path}>
                {project.name}: just me · {project.local_count}
              </option>
              <option value={"project:" + project.path}>
                {project.name}: shared with team · {project.shared_count}
              </option>
            </optgroup>
          ))}
        </select>
      </label>
      <p className="note">{codeNotes[scope.split(":")[0]] ?? codeNotes.user}</p>
    </div>
  );
}

interface ProjectProps {
  app: AppId;
  scope: Scope;
  projects: AppProject[] | null;
  onScope(scope: Scope): void;
  showToast(text: string, bad?: boolean): void;
}

export function ProjectScopePicker({ app, scope, projects, onScope, showToast }: ProjectProps) {
  const existing = (projects ?? []).filter((project) => project.exists);
  const current = scope.startsWith("project:") ? scope.slice("project:".length) : null;
  const options = existing.map((project) => ({ path: project.path, name: project.name, count: project.count }));
  if (current !== null && !options.some((option) => option.path === current)) {
    options.push({ path: current, name: current.slice(current.lastIndexOf("/") + 1) || current, count: 0 });
  }
  const choose = async (value: string) => {
    if (value !== "__add__") {
      onScope(value);
      return;
    }
    try {
      const folder = await commands.addProject(app);
      if (folder) onScope("project:" + folder);
    } catch (error) {
      showToast(errorText(error), true);
    }
  };
  const notes = appRow(app).projectNotes!;
  return (
    <div className="scope">
      <label className="scope-row">
        <span className="muted">Where:</span>
        <select aria-label={appLabel(app) + " scope"} value={scope} onChange={(event) => void choose(event.target.value)}>
          <option value="user">All projects</option>
          {options.length > 0 && (
            <optgroup label="One project (shared file)">
              {options.map((option) => (
                <option key={option.path} value={"project:" + option.path}>
                  {option.name} · {option.count}
                </option>
              ))}
            </optgroup>
          )}
          <option value="__add__">Choose project folder…</option>
        </select>
      </label>
      <p className="note">{scope === "user" ? notes.user : notes.project}</p>
    </div>
  );
}
