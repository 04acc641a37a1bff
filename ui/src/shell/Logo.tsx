export function Logo() {
  return (
    <picture className="logo">
      <source srcSet="/brand/logo-dark-transparent.svg" media="(prefers-color-scheme: dark)" />
      <img src="/brand/logo-light-transparent.svg" alt="Morvane" width={132} />
    </picture>
  );
}
