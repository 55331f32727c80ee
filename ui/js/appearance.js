// Light or dark from the design tokens. Until the operator can choose one in the settings,
// the console follows the system's appearance, also when it changes while running.
export function followSystemAppearance(doc = document) {
  const query = globalThis.matchMedia?.('(prefers-color-scheme: dark)');
  const apply = () => {
    doc.documentElement.dataset.theme = query?.matches ? 'dark' : 'light';
  };
  apply();
  query?.addEventListener?.('change', apply);
  return () => query?.removeEventListener?.('change', apply);
}
