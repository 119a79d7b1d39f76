// The web fonts' stylesheet at the public font service; the host is filled in by the build
// (vite.config.ts). With font display "swap" the text shows at once in the fallback fonts.
export const FONT_STYLESHEET =
  "https://%FONT_HOST%/css2?family=DM+Mono:wght@400;500" +
  "&family=Noto+Sans+SC:wght@400;500;600;700;800&display=swap";

// Linked from script once the page has rendered, never imported by the page's stylesheet: a
// stylesheet the page waits for holds back its paint (and, in some engines, its script) until
// the service answers, which on a network that swallows the request means until it times out.
// A link added by script is not enough on its own: while it loads, WebKit leaves elements
// added in the meantime unrendered. A sheet for another medium holds back nothing in any
// engine, so the link asks for print and the loaded sheet turns to every medium. That turn
// goes through the sheet's own media list: a new media attribute makes WebKit load the sheet
// anew, and when that second request goes unanswered (an answer it may not store, a network
// that stalls) the page again leaves what it adds unrendered.
// Meant as an effect: the clean-up takes the link out again, so a remount leaves one.
export function linkFontStylesheet(): () => void {
  const link = document.createElement("link");
  link.href = FONT_STYLESHEET;
  link.rel = "stylesheet";
  link.media = "print";
  link.onload = () => {
    if (link.sheet) link.sheet.media.mediaText = "all";
  };
  document.head.append(link);
  return () => link.remove();
}
