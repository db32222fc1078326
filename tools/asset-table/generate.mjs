#!/usr/bin/env node
// Turns the built frontend and the application configuration into one C++ source: the asset table
// (zlib streams in a perfect-hash map), the policy's script hashes, the directive map, the default
// window icon, the package information and the updater settings. The program reads nothing from disk.
//
//   node generate.mjs --dist DIR --build-config FILE --out FILE [--namespace NS]
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync, constants as zconst } from 'node:zlib';
import { build_phf } from './phf.mjs';
import { BUILD_HOSTS_KEY, build_hosts_document, directives, validate_host, validate_pubkey, validate_tutorial, updater_object } from './policy.mjs';
import { default_icon } from './icon.mjs';

function parse_args(argv) {
    const args = { namespace: 'tamberlo_desktop_lib::context::embedded' };
    for (let i = 0; i < argv.length; i += 2) {
        const name = argv[i].replace(/^--/, '');
        if (argv[i + 1] === undefined) throw new Error(`missing value for ${argv[i]}`);
        args[name.replace(/-/g, '_')] = argv[i + 1];
    }
    for (const required of ['dist', 'out']) {
        if (!args[required]) throw new Error(`--${required} is required`);
    }
    return args;
}

function list_files(root) {
    const out = [];
    const walk = (dir) => {
        for (const name of readdirSync(dir).sort()) {
            const full = join(dir, name);
            const st = statSync(full);
            if (st.isDirectory()) walk(full);
            else if (st.isFile()) out.push(full);
        }
    };
    if (existsSync(root) && statSync(root).isDirectory()) walk(root);
    return out;
}

export function script_hash(bytes) {
    return `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;
}

// The text of every script element of a page, external ones included (their text is empty).
export function inline_scripts(html) {
    const out = [];
    const re = /<script\b[^>]*>([\s\S]*?)<\/script\s*>/gi;
    for (let m; (m = re.exec(html)) !== null;) out.push(m[1]);
    return out;
}

// A C++ string literal of arbitrary bytes. Octal escapes stop after three digits, so a following
// digit can never be swallowed the way it can after a hex escape.
function literal(bytes, width = 100) {
    const lines = [];
    let line = '';
    for (const b of bytes) {
        let piece;
        if (b === 0x22) piece = '\\"';
        else if (b === 0x5c) piece = '\\\\';
        else if (b === 0x3f) piece = '\\?';
        else if (b >= 0x20 && b < 0x7f) piece = String.fromCharCode(b);
        else piece = '\\' + b.toString(8).padStart(3, '0');
        line += piece;
        if (line.length >= width) { lines.push(`"${line}"`); line = ''; }
    }
    if (line.length > 0 || lines.length === 0) lines.push(`"${line}"`);
    return lines.join('\n    ');
}

const str = (text) => literal(Buffer.from(text, 'utf8'), 1 << 30);

function span_of(name, count, type) {
    return count > 0 ? `std::span<const ${type}>(${name})` : `std::span<const ${type}>()`;
}

// A scope pattern is one of the application's folders, optionally a sub-folder, and everything
// below it: "$APPLOCALDATA/skins/**". A pattern that could reach further ("**", "..") is refused.
const SCOPE_FOLDERS = ['$APPDATA', '$APPLOCALDATA', '$RESOURCE'];
function validate_scope(patterns) {
    if (!Array.isArray(patterns) || patterns.length === 0) throw new Error('assetProtocolScope must list folders');
    for (const pattern of patterns) {
        const parts = String(pattern).split('/');
        const ok = parts.length >= 2 && SCOPE_FOLDERS.includes(parts[0]) && parts.at(-1) === '**' &&
            parts.slice(1, -1).every((p) => p !== '' && p !== '.' && p !== '..' && !/[*?\\:]/.test(p));
        if (!ok) throw new Error(`assetProtocolScope: "${pattern}" is not one of ${SCOPE_FOLDERS.join(', ')} with "/**"`);
    }
    return patterns;
}

function main() {
    const args = parse_args(process.argv.slice(2));
    const here = dirname(fileURLToPath(import.meta.url));
    const app = JSON.parse(readFileSync(args.app_config ?? join(here, 'app.config.json'), 'utf8'));
    const build = args.build_config ? JSON.parse(readFileSync(args.build_config, 'utf8')) : {};
    const version = build.version ?? '0.0.0';
    const hosts = {};
    for (const name of ['release', 'api', 'download_storage', 'asset_storage', 'cloud_api', 'asset_server']) {
        hosts[name] = validate_host(name, build.hosts?.[name] ?? '');
    }
    const pubkey = validate_pubkey(build.update_pubkey ?? '');
    const tutorial = validate_tutorial(build.tutorial_url ?? '');

    const files = list_files(args.dist);
    const entries = files.map((file) => {
        const key = '/' + relative(args.dist, file).split(sep).join('/');
        // The pages learn the servers of this build here, the ones the policy names.
        const bytes = key === BUILD_HOSTS_KEY ? Buffer.from(build_hosts_document(hosts, tutorial), 'utf8') : readFileSync(file);
        const data = deflateSync(bytes, { level: zconst.Z_BEST_COMPRESSION });
        return { key, bytes, data };
    });
    const table = build_phf(entries.map((e) => Buffer.from(e.key, 'utf8')));
    const global_hashes = entries.filter((e) => e.key.endsWith('.js')).map((e) => script_hash(e.bytes));
    const pages = entries
        .filter((e) => e.key.endsWith('.html'))
        .map((e) => ({ key: e.key, hashes: inline_scripts(e.bytes.toString('utf8')).map((t) => script_hash(Buffer.from(t, 'utf8'))) }));
    const page_table = build_phf(pages.map((p) => Buffer.from(p.key, 'utf8')));
    const icon = default_icon();
    const dirs = directives(hosts);
    const updater = JSON.stringify(updater_object(hosts.release, pubkey, app.updaterInstallMode));

    const o = [];
    o.push('// Generated by tools/asset-table/generate.mjs from the built frontend. Do not edit.');
    o.push('#include "desktop/context/generated.h"', '', `namespace ${args.namespace} {`, 'namespace {', '');
    o.push('using tamberlo_desktop_lib::context::AssetEntry;');
    o.push('using tamberlo_desktop_lib::context::Displacement;');
    o.push('using tamberlo_desktop_lib::context::PageHashes;');
    o.push('using tamberlo_desktop_lib::context::Directive;', '');
    entries.forEach((e, i) => {
        o.push(`// ${e.key}: ${e.bytes.length} bytes, ${e.data.length} stored`);
        o.push(`const unsigned char data_${i}[] =\n    ${literal(e.data)};`);
    });
    if (entries.length > 0) {
        o.push('', 'const AssetEntry entries[] = {');
        for (const slot of table.order) {
            const e = entries[slot];
            o.push(`    {${str(e.key)}, std::span<const unsigned char>(data_${slot}, ${e.data.length}), ${e.bytes.length}},`);
        }
        o.push('};');
        o.push(`const Displacement displacements[] = {${table.disps.map(([a, b]) => `{${a}u, ${b}u}`).join(', ')}};`);
    }
    if (global_hashes.length > 0) {
        o.push('', 'const std::string_view global_hashes[] = {');
        for (const h of global_hashes) o.push(`    ${str(h)},`);
        o.push('};');
    }
    pages.forEach((p, i) => {
        if (p.hashes.length > 0) o.push(`const std::string_view page_hashes_${i}[] = {${p.hashes.map(str).join(', ')}};`);
    });
    if (pages.length > 0) {
        o.push('const PageHashes pages[] = {');
        for (const slot of page_table.order) {
            const p = pages[slot];
            o.push(`    {${str(p.key)}, ${span_of(`page_hashes_${slot}`, p.hashes.length, 'std::string_view')}},`);
        }
        o.push('};');
        o.push(`const Displacement page_displacements[] = {${page_table.disps.map(([a, b]) => `{${a}u, ${b}u}`).join(', ')}};`);
    }
    o.push('', 'const Directive directives[] = {');
    for (const [name, sources] of dirs) o.push(`    {${str(name)}, ${str(sources)}},`);
    o.push('};', '');
    o.push(`const unsigned char icon_rgba[] =\n    ${literal(icon)};`, '');
    const scope = validate_scope(app.assetProtocolScope).map(str).join(', ');
    const icons = app.bundleIcons.map(str).join(', ');
    const bins = app.externalBin.map(str).join(', ');
    o.push(`const std::string_view asset_scope[] = {${scope}};`);
    o.push(`const std::string_view bundle_icons[] = {${icons}};`);
    o.push(`const std::string_view external_bin[] = {${bins}};`, '');
    o.push('}  // namespace', '');
    o.push('const tamberlo_desktop_lib::context::AssetTable& asset_table() {');
    o.push('    static const tamberlo_desktop_lib::context::AssetTable table(');
    o.push(`        ${table.key}ull, ${span_of('displacements', entries.length, 'Displacement')}, ${span_of('entries', entries.length, 'AssetEntry')},`);
    o.push(`        ${span_of('global_hashes', global_hashes.length, 'std::string_view')},`);
    o.push(`        ${page_table.key}ull, ${span_of('page_displacements', pages.length, 'Displacement')}, ${span_of('pages', pages.length, 'PageHashes')});`);
    o.push('    return table;', '}', '');
    o.push('const tamberlo_desktop_lib::context::BuildData& build_data() {');
    o.push('    static const tamberlo_desktop_lib::context::BuildData data{');
    o.push(`        .product_name = ${str(app.productName)},`);
    o.push(`        .version = ${str(version)},`);
    o.push(`        .identifier = ${str(app.identifier)},`);
    o.push(`        .program_name = ${str(app.programName)},`);
    o.push(`        .authors = ${str(app.authors)},`);
    o.push(`        .description = ${str(app.description)},`);
    o.push(`        .dev_url = ${str(app.devUrl)},`);
    o.push(`        .frontend_dist = ${str(app.frontendDist)},`);
    o.push('        .asset_protocol_scope = asset_scope,');
    o.push('        .bundle_icons = bundle_icons,');
    o.push('        .external_bin = external_bin,');
    o.push('        .directives = directives,');
    o.push(`        .updater_json = ${str(updater)},`);
    o.push('        .icon_rgba = std::span<const unsigned char>(icon_rgba, sizeof icon_rgba - 1),');
    o.push('    };', '    return data;', '}', '', `}  // namespace ${args.namespace}`, '');

    const text = o.join('\n');
    mkdirSync(dirname(args.out), { recursive: true });
    // Leave an unchanged file alone so that nothing downstream recompiles.
    if (!existsSync(args.out) || readFileSync(args.out, 'utf8') !== text) writeFileSync(args.out, text);
    const stored = entries.reduce((s, e) => s + e.data.length, 0);
    const plain = entries.reduce((s, e) => s + e.bytes.length, 0);
    console.log(`asset table: ${entries.length} files, ${plain} bytes, ${stored} stored, key ${table.key}`);
}

try {
    main();
} catch (err) {
    console.error(`asset-table: ${err.message}`);
    process.exit(1);
}
