// The text CRDT's oracle: runs a list of steps against yjs documents and
// prints what each step gave, so the C++ tests can check our bytes against
// an implementation written by others.
//
// stdin: {"steps": [step...]}; stdout: {"results": [result...]}, one result
// per step. Bytes travel as lowercase hex. Steps:
//   {"op":"doc","doc":NAME,"client":N}        a fresh document with client id N
//   {"op":"apply","doc":NAME,"update":HEX}    {"ok":true} or {"error":TEXT}
//   {"op":"insert","doc":NAME,"index":I,"text":S}  {"update":HEX}
//   {"op":"delete","doc":NAME,"index":I,"len":N}   {"update":HEX}
//   {"op":"text","doc":NAME}                  {"text":S}
//   {"op":"sv","doc":NAME}                    {"sv":HEX}
//   {"op":"diff","doc":NAME,"sv":HEX}         {"update":HEX}
//   {"op":"pending","doc":NAME}               {"pending":BOOL}
//   {"op":"merge","updates":[HEX...]}         {"update":HEX}
'use strict'
const Y = require('yjs')

const fromHex = (h) => Uint8Array.from(Buffer.from(h, 'hex'))
const toHex = (u) => Buffer.from(u).toString('hex')

const docs = new Map()
const run = (step) => {
  const doc = docs.get(step.doc)
  switch (step.op) {
    case 'doc': {
      const d = new Y.Doc()
      d.clientID = step.client
      d.getText('t')
      docs.set(step.doc, d)
      return {}
    }
    case 'apply':
      try {
        Y.applyUpdate(doc, fromHex(step.update))
        return { ok: true }
      } catch (e) {
        return { error: String(e) }
      }
    case 'insert':
    case 'delete': {
      let update = new Uint8Array([0, 0])
      const grab = (u) => { update = u }
      doc.on('update', grab)
      if (step.op === 'insert') doc.getText('t').insert(step.index, step.text)
      else doc.getText('t').delete(step.index, step.len)
      doc.off('update', grab)
      return { update: toHex(update) }
    }
    case 'text':
      return { text: doc.getText('t').toString() }
    case 'sv':
      return { sv: toHex(Y.encodeStateVector(doc)) }
    case 'diff':
      return { update: toHex(Y.encodeStateAsUpdate(doc, fromHex(step.sv))) }
    case 'pending':
      return { pending: doc.store.pendingStructs !== null || doc.store.pendingDs !== null }
    case 'merge':
      return { update: toHex(Y.mergeUpdates(step.updates.map(fromHex))) }
    default:
      throw new Error('oracle: unknown step ' + step.op)
  }
}

let input = ''
process.stdin.setEncoding('utf8')
process.stdin.on('data', (chunk) => { input += chunk })
process.stdin.on('end', () => {
  const { steps } = JSON.parse(input)
  process.stdout.write(JSON.stringify({ results: steps.map(run) }) + '\n')
})
