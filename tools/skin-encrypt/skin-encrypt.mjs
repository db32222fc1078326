#!/usr/bin/env node
// Encrypts one skin image for the programs: nonce (12 random bytes) | ciphertext | tag (16 bytes),
// AES-256-GCM, no associated data.
//
//   skin-encrypt.mjs --key-file KEY.hex --output OUT INPUT
//
// The key file holds the key as 64 hexadecimal digits; the key is never taken on the command line,
// where other users of the machine could read it.

import { createCipheriv, randomBytes } from 'node:crypto';
import { readFileSync, writeFileSync, renameSync, mkdirSync, rmSync } from 'node:fs';
import { dirname } from 'node:path';

function fail(message) {
  process.stderr.write(`skin-encrypt: ${message}\n`);
  process.exit(1);
}

function parseArgs(argv) {
  const args = { keyFile: null, output: null, input: null };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--key-file' || arg === '--output') {
      if (i + 1 >= argv.length) fail(`${arg} needs a value`);
      args[arg === '--key-file' ? 'keyFile' : 'output'] = argv[++i];
    } else if (arg.startsWith('--')) {
      fail(`unknown option ${arg}`);
    } else if (args.input === null) {
      args.input = arg;
    } else {
      fail('only one input file is taken');
    }
  }
  if (!args.keyFile || !args.output || !args.input) {
    fail('usage: skin-encrypt.mjs --key-file KEY.hex --output OUT INPUT');
  }
  return args;
}

function readKey(path) {
  const hex = readFileSync(path, 'utf8').trim();
  if (!/^[0-9a-fA-F]{64}$/.test(hex)) fail(`${path} does not hold 64 hexadecimal digits`);
  return Buffer.from(hex, 'hex');
}

function encrypt(key, plain) {
  const nonce = randomBytes(12);
  const cipher = createCipheriv('aes-256-gcm', key, nonce, { authTagLength: 16 });
  const body = Buffer.concat([cipher.update(plain), cipher.final()]);
  return Buffer.concat([nonce, body, cipher.getAuthTag()]);
}

const args = parseArgs(process.argv.slice(2));
const key = readKey(args.keyFile);
let plain;
try {
  plain = readFileSync(args.input);
} catch (error) {
  fail(`cannot read ${args.input}: ${error.message}`);
}
const sealed = encrypt(key, plain);
key.fill(0);

// Written beside the target and renamed over it, so a stopped build leaves no torn file.
mkdirSync(dirname(args.output), { recursive: true });
const temporary = `${args.output}.tmp-${process.pid}`;
try {
  writeFileSync(temporary, sealed);
  renameSync(temporary, args.output);
} catch (error) {
  rmSync(temporary, { force: true });
  fail(`cannot write ${args.output}: ${error.message}`);
}
