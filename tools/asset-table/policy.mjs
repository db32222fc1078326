// The policy's directive map and the updater settings, from the host names the build was given.
// An unset host drops the sources that name it. No analytics service is listed: the pages load no
// analytics script, and a remote script origin in pages that can call native commands is a risk.

// How our shell exposes its custom schemes over HTTP in WebView2 (scheme "ipc" and "asset").
export const IPC_HTTP_ORIGIN = 'http://ipc.localhost';
export const ASSET_HTTP_ORIGIN = 'http://asset.localhost';

export function validate_host(name, value) {
    if (value === '') return '';
    // A host (optionally with a port) only: anything else could add sources or directives.
    if (!/^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*(?::[0-9]{1,5})?$/.test(value)) {
        throw new Error(`host setting ${name} is not a host name: ${JSON.stringify(value)}`);
    }
    return value.toLowerCase();
}

// The Base64 text of a minisign public-key file: a comment line and a key line that decodes to
// 42 bytes ("Ed", 8 bytes key id, 32 bytes Ed25519 key). A secret key file fails this check.
export function validate_pubkey(value) {
    if (value === '') return '';
    const b64 = /^[A-Za-z0-9+/]+={0,2}$/;
    if (!b64.test(value)) throw new Error('update public key is not Base64 text');
    const lines = Buffer.from(value, 'base64').toString('utf8').split(/\r?\n/).filter((l) => l !== '');
    if (lines.length !== 2 || !lines[0].startsWith('untrusted comment:') || !b64.test(lines[1])) {
        throw new Error('update public key is not a minisign public-key file');
    }
    const key = Buffer.from(lines[1], 'base64');
    if (key.length !== 42 || key[0] !== 0x45 || key[1] !== 0x64) {
        throw new Error('update public key is not a minisign Ed25519 public key');
    }
    return value;
}

function sources(...list) {
    return list.filter((s) => s !== null).join(' ');
}

// A loopback host (the test builds' own servers) is asked over http: nothing leaves the machine.
const is_loopback = (host) => /^127\.0\.0\.1(?::[0-9]{1,5})?$/.test(host);
const https = (host) => (host ? `${is_loopback(host) ? 'http' : 'https'}://${host}` : null);

export function directives(hosts) {
    return [
        ['connect-src', sources("'self'", 'ipc:', IPC_HTTP_ORIGIN, ASSET_HTTP_ORIGIN, https(hosts.release),
            https(hosts.api), https(hosts.download_storage), https(hosts.cloud_api))],
        ['default-src', "'self' 'unsafe-inline' asset:"],
        ['img-src', sources("'self'", 'blob:', 'data:', 'asset:', ASSET_HTTP_ORIGIN, https(hosts.download_storage),
            https(hosts.asset_storage), https(hosts.release), https(hosts.asset_server))],
        ['script-src', "'self'"],
    ];
}

export function updater_object(release_host, pubkey, install_mode) {
    return {
        endpoints: release_host ? [`${https(release_host)}/v2/latest.json`] : [],
        pubkey,
        windows: { installMode: install_mode },
    };
}

// The servers the pages talk to, as the origins the policy allows; the web build ships this file
// with empty values.
export const BUILD_HOSTS_KEY = '/build-hosts.json';

export function build_hosts_document(hosts, tutorial = '') {
    return JSON.stringify({ release: https(hosts.release) ?? '', api: https(hosts.api) ?? '', tutorial }) + '\n';
}

// An https address without white space, quotes or angle brackets; opened by the shell, never
// loaded into a page.
export const TUTORIAL_ADDRESS = /^https:\/\/[A-Za-z0-9.-]+(?::[0-9]{1,5})?(?:[/?#][A-Za-z0-9._~%!$&'()*+,;=:@/?#-]*)?$/;

export function validate_tutorial(value) {
    if (value === '') return '';
    if (!TUTORIAL_ADDRESS.test(value)) throw new Error(`tutorial setting is not an https address: ${JSON.stringify(value)}`);
    return value;
}
