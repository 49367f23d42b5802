// An independent collaboration peer: the npm websocket client and CBOR codec
// (pinned by the lockfile beside this file) join the headless server, say
// Hello, send one CellEdit and print, as one JSON object, what they decoded
// of the answers. Byte strings are printed as "bytes:" and their hex.
//
//   node peer.cjs WS_PORT TOKEN DOC_ID SHEET_ID NODE_MODULES
'use strict';
const path = require('path');
const { createRequire } = require('module');

const [port, token, docId, sheetId, modules] = process.argv.slice(2);
const load = createRequire(path.join(path.resolve(modules), 'package.json'));
const WebSocket = load('ws');
const cbor = load('cbor');

const uuidBytes = (text) => Buffer.from(text.replace(/-/g, ''), 'hex');
const plain = (v) => {
  if (Buffer.isBuffer(v)) return 'bytes:' + v.toString('hex');
  if (Array.isArray(v)) return v.map(plain);
  if (v instanceof Map) return Object.fromEntries([...v].map(([k, x]) => [String(k), plain(x)]));
  if (v && typeof v === 'object') return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, plain(x)]));
  return v;
};
const finish = (out, code) => {
  process.stdout.write(JSON.stringify(out) + '\n');
  process.exit(code);
};

// A server that never answers must not hold the test for ever.
setTimeout(() => finish({ failed: 'no answer from the server' }, 1), 20000).unref();

const out = {};
const ws = new WebSocket(`ws://127.0.0.1:${port}/ws/doc/${docId}`, {
  headers: { Authorization: `Bearer ${token}` },
});
ws.on('upgrade', (res) => {
  out.client_id = res.headers['x-client-id'];
  out.role = res.headers['x-role'];
});
ws.on('error', (e) => finish({ failed: String(e && e.message ? e.message : e) }, 1));
ws.on('open', () => {
  ws.send(cbor.encode({ kind: 'Hello', protocol: 1, doc_id: uuidBytes(docId), resume_seq: null, text_state_vectors: [] }));
});
const received = [];
ws.on('message', (data, isBinary) => {
  if (!isBinary) return finish({ failed: 'a text message' }, 1);
  const msg = cbor.decodeFirstSync(data);
  received.push(plain(msg));
  if (received.length === 1) {
    out.snapshot = received[0];
    ws.send(cbor.encode({
      kind: 'CellEdit',
      ops: [{ op: 'CellSet', sheet: uuidBytes(sheetId), row: 3, col: 1, value: 'Grüße, 世界' }],
    }));
  } else {
    out.applied = received[1];
    out.applied_bytes = Buffer.from(data).toString('hex');
    ws.close(1000);
  }
});
ws.on('close', () => finish(out, out.applied ? 0 : 1));
