/**
 * The vendor's servers this build talks to, as origins ("https://host" or, for the test builds'
 * loopback servers, "http://127.0.0.1:port"); empty when the build names none. The web build
 * leaves them empty; the program fills them in from its own build settings when it embeds the
 * pages, so the pages and the content security policy always name the same servers.
 */
export type BuildHosts = { release: string; api: string; tutorial: string };

export const BUILD_HOSTS_PATH = "/build-hosts.json";

// A host as the policy names it: a scheme, a host and an optional port, nothing more.
const ORIGIN = /^(?:https:\/\/[A-Za-z0-9.-]+|http:\/\/127\.0\.0\.1)(?::[0-9]{1,5})?$/;
// The presentation tutorial's address, as the generator checks it.
const TUTORIAL = /^https:\/\/[A-Za-z0-9.-]+(?::[0-9]{1,5})?(?:[/?#][A-Za-z0-9._~%!$&'()*+,;=:@/?#-]*)?$/;

/** The two origins and the tutorial address of a hosts document; anything else reads as none. */
export function readBuildHosts(document: unknown): BuildHosts {
  const record = typeof document === "object" && document !== null ? (document as Record<string, unknown>) : {};
  const origin = (value: unknown) => (typeof value === "string" && ORIGIN.test(value) ? value : "");
  const tutorial = typeof record.tutorial === "string" && TUTORIAL.test(record.tutorial) ? record.tutorial : "";
  return { release: origin(record.release), api: origin(record.api), tutorial };
}

let loaded: Promise<BuildHosts> | undefined;

/** The build's servers, read once per page load. */
export function buildHosts(): Promise<BuildHosts> {
  if (!loaded) {
    loaded = fetch(BUILD_HOSTS_PATH, { cache: "no-store" })
      .then((answer) => (answer.ok ? answer.json() : {}))
      .then(readBuildHosts, () => readBuildHosts({}));
  }
  return loaded;
}
