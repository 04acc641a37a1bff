// A row of buttons of which exactly one is on; a press on the one that is on changes nothing.
export function Segmented<T extends string>({ label, options, value, onChange }: { label: string; options: [T, string][]; value: T; onChange(value: T): void }) {
  return (
    <div className="segmented" role="group" aria-label={label}>
      {options.map(([option, text]) => (
        <button key={option} className={value === option ? "on" : ""} aria-pressed={value === option} onClick={() => option !== value && onChange(option)}>
          {text}
        </button>
      ))}
    </div>
  );
}
