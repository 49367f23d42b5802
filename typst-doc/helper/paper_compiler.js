// The Paper compiler helper: one long-lived Node process over the typst-ts
// binding, driven by the application through frames on stdin and stdout.
//
// A frame is a 4-byte little-endian JSON length, an 8-byte little-endian
// payload length, the JSON header and the payload. Requests:
//   {"op":"init","fonts":[len...]}                payload: the font files
//   {"op":"compile","main":text,"sources":[[path,text]...],
//    "files":[[path,hash,len]...],"pdf":bool}      payload: the new files
// where a file with len 0 is one sent before under that hash. The helper
// keeps exactly the files of the last compile: the application mirrors
// that set, so unchanged resources cross the pipe once.
//   {"op":"format","text":text,"indent":n,"width":n}
// Replies: {"ok":true,...} or {"ok":false,"error":text}; a compile reply
// carries "errors", "warnings", "compile_ms" and, as payload, the page SVGs
// ("page_sizes") or the PDF ("pdf_size"); a format reply "formatted" (the
// text) or "refused" (the formatter's reason: the source has syntax errors).
'use strict';

const path = require('node:path');
const fs = require('node:fs');
const url = require('node:url');

const moduleDir = process.argv[2];
const workspace = process.argv[3];
const binding = require(path.join(moduleDir, '@myriaddreamin', 'typst-ts-node-compiler'));

let compiler = null;
let files = new Map();  // hash -> Buffer
let nextDocument = 1;

function send(header, payload) {
    const json = Buffer.from(JSON.stringify(header), 'utf8');
    const body = payload || Buffer.alloc(0);
    const head = Buffer.alloc(12);
    head.writeUInt32LE(json.length, 0);
    head.writeBigUInt64LE(BigInt(body.length), 4);
    writeAll(head);
    writeAll(json);
    writeAll(body);
}

// Node makes the socket non-blocking: a full socket answers EAGAIN, and
// the write waits a moment for the application to read.
const pause = new Int32Array(new SharedArrayBuffer(4));
function writeAll(buf) {
    let off = 0;
    while (off < buf.length) {
        try {
            off += fs.writeSync(1, buf, off, buf.length - off);
        } catch (e) {
            if (e.code !== 'EAGAIN') throw e;
            Atomics.wait(pause, 0, 0, 1);
        }
    }
}

// The pages of the binding's plain SVG are the root's <g> children, each
// after its background (a root <path>); the other root children (style,
// defs) are shared by every page.
function splitPages(svg) {
    const open = svg.indexOf('>', svg.indexOf('<svg')) + 1;
    const close = svg.lastIndexOf('</svg>');
    const tag = /<(\/?)([A-Za-z][\w:.-]*)\b[^>]*?(\/?)>|<!--[\s\S]*?-->|<!\[CDATA\[[\s\S]*?\]\]>/g;
    tag.lastIndex = open;
    const pages = [];
    const shared = [];
    let background = [];
    let depth = 0, start = -1, name = '', m;
    const place = (element, elementName) => {
        if (elementName === 'g') { pages.push({ background, body: element }); background = []; }
        else if (elementName === 'path') background.push(element);
        else shared.push(element);
    };
    while ((m = tag.exec(svg)) !== null && m.index < close) {
        if (m[2] === undefined) continue;
        if (m[1] === '/') {
            depth--;
            if (depth === 0) place(svg.slice(start, tag.lastIndex), name);
        } else if (m[3] === '/') {
            if (depth === 0) place(m[0], m[2]);
        } else {
            if (depth === 0) { start = m.index; name = m[2]; }
            depth++;
        }
    }
    const vb = /viewBox="([^"]*)"/.exec(svg.slice(0, open));
    const [, , width, height] = (vb ? vb[1] : '0 0 0 0').split(/\s+/).map(Number);
    const shift = /^<g transform="matrix\(1 0 0 1 ([-\d.e]+) ([-\d.e]+)\)"/;
    const offsets = pages.map(p => { const t = shift.exec(p.body); return t ? Number(t[2]) : 0; });
    const prologue = svg.slice(0, open).replace(/<svg\b[^>]*>/, '');
    return pages.map((p, i) => {
        const h = (i + 1 < pages.length ? offsets[i + 1] : height) - offsets[i];
        return prologue + '<svg class="typst-doc" viewBox="0 0 ' + width + ' ' + h + '" width="' + width +
            'pt" height="' + h + 'pt" xmlns="http://www.w3.org/2000/svg" ' +
            'xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:h5="http://www.w3.org/1999/xhtml">' +
            p.background.join('') + p.body.replace(shift, '<g') + shared.join('') + '</svg>';
    });
}

function diagnostics(compiler, err) {
    if (!err) return [];
    return compiler.fetchDiagnostics(err).map(d => ({
        message: d.message,
        severity: d.severity,
        path: d.path || '',
        package: d.package || '',
        range: d.range || null,
    }));
}

// typstyle's WebAssembly build, loaded at the first format request. Its
// glue module is an ES module written for bundlers: the glue is imported,
// the WebAssembly module instantiated over it by hand.
const formatterDir = path.join(moduleDir, '@typstyle', 'typstyle-wasm-bundler');
let formatter = null;
async function loadFormatter() {
    if (formatter) return formatter;
    const glue = await import(url.pathToFileURL(path.join(formatterDir, 'typstyle_wasm_bg.js')).href);
    const module = await WebAssembly.compile(fs.readFileSync(path.join(formatterDir, 'typstyle_wasm_bg.wasm')));
    const instance = await WebAssembly.instantiate(module, { './typstyle_wasm_bg.js': glue });
    glue.__wbg_set_wasm(instance.exports);
    if (instance.exports.__wbindgen_start) instance.exports.__wbindgen_start();
    formatter = glue;
    return formatter;
}

async function format(header) {
    const f = await loadFormatter();
    let text;
    try {
        text = f.format(header.text, { tab_spaces: header.indent, max_width: header.width });
    } catch (e) {
        send({ ok: true, refused: String(e && e.message || e) });
        return;
    }
    send({ ok: true, formatted: text });
}

function handle(header, payload) {
    if (header.op === 'format') return format(header);
    if (header.op === 'init') {
        const blobs = [];
        let off = 0;
        for (const len of header.fonts) { blobs.push(payload.subarray(off, off + len)); off += len; }
        compiler = binding.NodeCompiler.create({ workspace, fontArgs: [{ fontBlobs: blobs }] });
        send({ ok: true });
        return;
    }
    if (header.op !== 'compile') { send({ ok: false, error: 'unknown request ' + header.op }); return; }
    const t0 = process.hrtime.bigint();
    const kept = new Map();
    let off = 0;
    compiler.resetShadow();
    for (const [p, text] of header.sources) compiler.mapShadow(path.join(workspace, p), Buffer.from(text, 'utf8'));
    for (const [p, hash, len] of header.files) {
        let buf = kept.get(hash) || files.get(hash);
        if (len > 0) { buf = Buffer.from(payload.subarray(off, off + len)); off += len; }
        if (!buf) { send({ ok: false, error: 'file ' + p + ' was never sent' }); return; }
        kept.set(hash, buf);
        compiler.mapShadow(path.join(workspace, p), buf);
    }
    files = kept;
    const mainPath = path.join(workspace, 'main.typ');
    compiler.mapShadow(mainPath, Buffer.from(header.main, 'utf8'));
    const result = compiler.compile({ mainFilePath: mainPath });
    const doc = result.result;
    const errors = diagnostics(compiler, result.takeError());
    const warnings = diagnostics(compiler, result.takeWarnings());
    const reply = { ok: true, errors, warnings, page_sizes: [], pdf_size: 0, document: 0 };
    const parts = [];
    if (doc && errors.length === 0) {
        reply.document = nextDocument++;
        if (header.pdf) {
            const pdf = compiler.pdf(doc);
            reply.pdf_size = pdf.length;
            parts.push(pdf);
        } else {
            for (const page of splitPages(compiler.plainSvg(doc))) {
                const bytes = Buffer.from(page, 'utf8');
                reply.page_sizes.push(bytes.length);
                parts.push(bytes);
            }
        }
    }
    reply.compile_ms = Number(process.hrtime.bigint() - t0) / 1e6;
    send(reply, Buffer.concat(parts));
}

let pending = Buffer.alloc(0);
let queue = Promise.resolve();
process.stdin.on('data', chunk => {
    pending = pending.length ? Buffer.concat([pending, chunk]) : chunk;
    for (;;) {
        if (pending.length < 12) return;
        const jsonLen = pending.readUInt32LE(0);
        const bodyLen = Number(pending.readBigUInt64LE(4));
        if (pending.length < 12 + jsonLen + bodyLen) return;
        const header = JSON.parse(pending.subarray(12, 12 + jsonLen).toString('utf8'));
        const payload = pending.subarray(12 + jsonLen, 12 + jsonLen + bodyLen);
        pending = pending.subarray(12 + jsonLen + bodyLen);
        // Requests are answered in order, a format's asynchronous load
        // included.
        queue = queue.then(() => handle(header, payload)).catch(e => {
            send({ ok: false, error: String(e && e.message || e) });
        });
    }
});
process.stdin.on('end', () => { queue.then(() => process.exit(0)); });
