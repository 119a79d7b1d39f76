// Placeholder frame; the real one replaces it.
export function AppShell() {
  return (
    <main className="app-shell">
      <header className="topbar">
        <div className="brand-name">Tessaly</div>
      </header>
    </main>
  );
}
