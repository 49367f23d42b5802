// yjs replaying the text trace of text_trace_bench.cpp: the same
// xorshift32 sequence of single-character inserts and deletes at a moving
// position, each a local transaction whose update is applied to a second
// document. Prints {"ms":…,"bytes":…,"updates":…,"text":…}.
'use strict'
const Y = require('yjs')

const ops = Number(process.argv[2] || 100000)
const a = new Y.Doc()
a.clientID = 1
const b = new Y.Doc()
b.clientID = 2
const ta = a.getText('t')
b.getText('t')
let bytes = 0
let updates = 0
a.on('update', (u) => {
  bytes += u.length
  updates++
  Y.applyUpdate(b, u)
})
let x = 2463534242
const next = () => {
  x ^= x << 13; x >>>= 0
  x ^= x >>> 17
  x ^= x << 5; x >>>= 0
  return x
}
const start = process.hrtime.bigint()
let pos = 0
let len = 0
for (let i = 0; i < ops; i++) {
  const r = next()
  pos = Math.min(len, Math.max(0, pos + (r % 11) - 5))
  if (len > 0 && r % 4 === 0) {
    const at = Math.min(pos, len - 1)
    ta.delete(at, 1)
    len--
  } else {
    ta.insert(pos, String.fromCharCode(97 + (r % 26)))
    len++
    pos++
  }
}
const ms = Number(process.hrtime.bigint() - start) / 1e6
const text = b.getText('t').toString()
if (text !== ta.toString()) throw new Error('text_trace: the replica differs')
process.stdout.write(JSON.stringify({ ms, bytes, updates, length: text.length, text }) + '\n')
