import { invoke } from "./ipc";

/**
 * Links that would open a new window (target="_blank", a middle click, a click with Ctrl, Shift or
 * the Meta key) open in the system browser through the native opener instead, for http and https
 * only; the webview never opens a window of its own for them. Every other address is dropped.
 */

/** The address to hand to the opener for a link, or null when it is not a web address. */
export function webAddressOf(anchor: HTMLAnchorElement): string | null {
  const href = anchor.getAttribute("href");
  if (!href) return null;
  let url: URL;
  try {
    url = new URL(href, anchor.baseURI);
  } catch {
    return null;
  }
  return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
}

function linkOf(event: MouseEvent): HTMLAnchorElement | null {
  for (const node of event.composedPath()) {
    if (node instanceof HTMLAnchorElement && node.hasAttribute("href")) return node;
  }
  return null;
}

function opensNewWindow(event: MouseEvent, anchor: HTMLAnchorElement): boolean {
  if (event.type === "auxclick") return event.button === 1;
  if (event.button !== 0) return false;
  return anchor.target.toLowerCase() === "_blank" || event.ctrlKey || event.shiftKey || event.metaKey;
}

/** Sends a web address to the native opener; a refusal is only written to the console. */
export function openExternally(address: string): Promise<void> {
  return invoke("plugin:shell|open", { path: address }).then(
    () => undefined,
    (error: unknown) => console.warn("could not open the link:", error),
  );
}

/** Intercepts new-window links on `root` (the document); returns the function that stops it. */
export function interceptExternalLinks(root: Document = document): () => void {
  const handle = (event: MouseEvent) => {
    if (event.defaultPrevented) return;
    const anchor = linkOf(event);
    if (!anchor || !opensNewWindow(event, anchor)) return;
    event.preventDefault();
    const address = webAddressOf(anchor);
    if (address) void openExternally(address);
  };
  root.addEventListener("click", handle, true);
  root.addEventListener("auxclick", handle, true);
  return () => {
    root.removeEventListener("click", handle, true);
    root.removeEventListener("auxclick", handle, true);
  };
}
