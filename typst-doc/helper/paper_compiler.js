// The Paper compiler helper: one long-lived Node process over the typst-ts
// binding, driven by the application through frames on stdin and stdout.
//
// A frame is a 4-byte little-endian JSON length, an 8-byte little-endian
// payload length, the JSON header and the payload. Requests:
//   {"op":"init","fonts":[len...]}                payload: the font files
//   {"op":"compile","main":text,"sources":[[path,text]...],
//    "files":[[path,hash,len]...],"output":"pages"|"pdf"|"text",
//    "document":n}                                 payload: the new files
// where a file with len 0 is one sent before under that hash. The helper
// keeps exactly the files of the last compile: the application mirrors
// that set, so unchanged resources cross the pipe once. The application
// numbers the documents; the helper keeps the last few it drew as pages,
// under their numbers, for their page text.
//   {"op":"layout","document":n}
//   {"op":"format","text":text,"indent":n,"width":n}
// Replies: {"ok":true,...} or {"ok":false,"error":text}; a compile reply
// carries "errors", "warnings", "compile_ms" and, as payload, the page SVGs
// ("page_sizes"), the PDF ("pdf_size") or nothing, with each page's text
// runs and links as "layout" (output "text"); a layout reply "layout" for
// a document still held, else "missing"; a format reply "formatted" (the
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
// The documents last drawn as pages, oldest first: their page text is read
// only when the application asks (the rich SVG costs about as much again
// as the pages).
const documents = new Map();  // number -> document
const kDocumentsKept = 8;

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

// Where the text and the links of each page stand, read from the binding's
// rich SVG, which keeps every text run's characters beside its glyphs:
// per page {runs: [{x, y, w, h, text, glyphs: [share...]}], links: [{x, y,
// w, h, url}]}, boxes in points from the page's top-left corner, runs in
// painting order, each glyph's start as a share of its run's advance. Only translations, scales and matrices occur in its transforms.
function unescapeXml(text) {
    return text.replace(/&(#x[0-9a-fA-F]+|#\d+|amp|lt|gt|quot|apos);/g, (all, e) => {
        if (e === 'amp') return '&';
        if (e === 'lt') return '<';
        if (e === 'gt') return '>';
        if (e === 'quot') return '"';
        if (e === 'apos') return "'";
        const code = e[1] === 'x' ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10);
        return Number.isFinite(code) ? String.fromCodePoint(code) : all;
    });
}

function parseTransform(text) {
    let m = [1, 0, 0, 1, 0, 0];
    const step = /(translate|scale|matrix)\(([^)]*)\)/g;
    let t;
    while ((t = step.exec(text)) !== null) {
        const v = t[2].split(/[\s,]+/).filter(s => s.length).map(Number);
        let local;
        if (t[1] === 'translate') local = [1, 0, 0, 1, v[0] || 0, v[1] || 0];
        else if (t[1] === 'scale') local = [v[0], 0, 0, v.length > 1 ? v[1] : v[0], 0, 0];
        else local = v.length === 6 ? v : [1, 0, 0, 1, 0, 0];
        m = multiply(m, local);
    }
    return m;
}

function multiply(a, b) {
    return [a[0] * b[0] + a[2] * b[1], a[1] * b[0] + a[3] * b[1], a[0] * b[2] + a[2] * b[3],
            a[1] * b[2] + a[3] * b[3], a[0] * b[4] + a[2] * b[5] + a[4], a[1] * b[4] + a[3] * b[5] + a[5]];
}

function apply(m, x, y) { return [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]]; }

function box(m, x, y, w, h) {
    const pts = [apply(m, x, y), apply(m, x + w, y), apply(m, x, y + h), apply(m, x + w, y + h)];
    const xs = pts.map(p => p[0]), ys = pts.map(p => p[1]);
    const left = Math.min(...xs), top = Math.min(...ys);
    return { x: left, y: top, w: Math.max(...xs) - left, h: Math.max(...ys) - top };
}

const attributes = new Map();
function attr(tag, name) {
    let re = attributes.get(name);
    if (!re) attributes.set(name, re = new RegExp('\\s' + name + '="([^"]*)"'));
    const m = re.exec(tag);
    return m ? m[1] : null;
}

// Points to a hundredth, glyph shares to a ten-thousandth: finer than any
// click, and a shorter reply.
const hundredth = v => Math.round(v * 100) / 100;
const share = v => Math.round(v * 10000) / 10000;

function pageLayout(svg) {
    const pages = [];
    const tag = /<(\/?)([A-Za-z][\w:.-]*)\b[^>]*?(\/?)>|<!--[\s\S]*?-->/g;
    let page = null, stack = [], textDepth = -1, run = null, link = null, m;
    while ((m = tag.exec(svg)) !== null) {
        const name = m[2];
        if (name === undefined) continue;
        if (m[1] === '/') {
            if (name === 'g') {
                stack.pop();
                if (run && stack.length === textDepth) {
                    if (run.text !== null) page.runs.push(run);
                    run = null;
                    textDepth = -1;
                }
            } else if (name === 'a') link = null;
            continue;
        }
        const current = stack.length ? stack[stack.length - 1] : [1, 0, 0, 1, 0, 0];
        if (name === 'g') {
            const cls = attr(m[0], 'class') || '';
            if (/\btypst-page\b/.test(cls)) {
                page = { runs: [], links: [] };
                pages.push(page);
                stack = [[1, 0, 0, 1, 0, 0]];
                if (m[3] === '/') stack.pop();
                continue;
            }
            const t = attr(m[0], 'transform');
            const here = t ? multiply(current, parseTransform(t)) : current;
            if (m[3] !== '/') {
                stack.push(here);
                if (page && !run && /\btypst-text\b/.test(cls)) {
                    run = { matrix: here, glyphs: [], text: null };
                    textDepth = stack.length - 1;
                }
            }
        } else if (!page) {
            continue;
        } else if (name === 'use' && run) {
            run.glyphs.push(Number(attr(m[0], 'x') || 0));
        } else if (name === 'foreignObject' && run) {
            const b = box(current, Number(attr(m[0], 'x') || 0), Number(attr(m[0], 'y') || 0),
                          Number(attr(m[0], 'width') || 0), Number(attr(m[0], 'height') || 0));
            const close = svg.indexOf('</h5:div>', tag.lastIndex);
            const open = svg.indexOf('>', svg.indexOf('<h5:div', tag.lastIndex)) + 1;
            run.text = close > open && open > 0 ? unescapeXml(svg.slice(open, close)) : '';
            // The selection box is drawn 16 times larger than the glyphs'
            // units: a glyph's place as a share of the run's advance.
            const advance = Number(attr(m[0], 'width') || 0) * 16;
            run.glyphs = run.glyphs.map(x => advance > 0 ? Math.min(Math.max(x / advance, 0), 1) : 0);
            Object.assign(run, b);
        } else if (name === 'a') {
            link = attr(m[0], 'xlink:href') || attr(m[0], 'href');
        } else if (name === 'rect' && link !== null) {
            const b = box(current, 0, 0, Number(attr(m[0], 'width') || 0), Number(attr(m[0], 'height') || 0));
            page.links.push(Object.assign(b, { url: unescapeXml(link) }));
        }
    }
    const area = a => ({ x: hundredth(a.x), y: hundredth(a.y), w: hundredth(a.w), h: hundredth(a.h) });
    return pages.map(p => ({
        runs: p.runs.map(r => Object.assign(area(r), { text: r.text, glyphs: r.glyphs.map(share) })),
        links: p.links.map(l => Object.assign(area(l), { url: l.url })),
    }));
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
    if (header.op === 'layout') {
        const doc = documents.get(header.document);
        if (!doc) { send({ ok: true, missing: true }); return; }
        const t0 = process.hrtime.bigint();
        const layout = pageLayout(compiler.svg(doc));
        send({ ok: true, layout, compile_ms: Number(process.hrtime.bigint() - t0) / 1e6 });
        return;
    }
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
        reply.document = header.document;
        if (header.output === 'pdf') {
            const pdf = compiler.pdf(doc);
            reply.pdf_size = pdf.length;
            parts.push(pdf);
        } else if (header.output === 'text') {
            reply.layout = pageLayout(compiler.svg(doc));
        } else {
            documents.set(header.document, doc);
            while (documents.size > kDocumentsKept) documents.delete(documents.keys().next().value);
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
