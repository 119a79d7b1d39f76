// Link clicks meant for a new window go to the system's handler instead of the web view.
// Runs after the page's own click handlers (bubbling phase on window), so a click that the
// page handled itself is left alone.
(() => {
  const schemes = new Set(["http:", "https:", "mailto:", "tel:"]);
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    const link = event
      .composedPath()
      .find((node) => node instanceof Element && node.localName === "a" && node.hasAttribute("href"));
    if (!link) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href, document.baseURI);
    } catch {
      return;
    }
    if (!schemes.has(url.protocol)) return;
    event.preventDefault();
    const shell = window.__TESSALY_SHELL__;
    if (shell) shell.invoke("plugin:opener|open_url", { url: url.href }).catch(() => {});
  });
})();
