// The assistant side of the end-to-end test: the pinned SDK client connects
// to the server at argv[2], lists the tools and calls report_snapshot, then
// prints what it saw as one JSON object. The SDK is loaded from the
// node_modules folder at argv[3].
'use strict';
const path = require('path');
const { createRequire } = require('module');

async function main() {
  const [url, modules] = process.argv.slice(2);
  const sdk = createRequire(path.join(path.resolve(modules), 'package.json'));
  const { Client } = sdk('@modelcontextprotocol/sdk/client/index.js');
  const { StreamableHTTPClientTransport } = sdk('@modelcontextprotocol/sdk/client/streamableHttp.js');

  const errors = [];
  const transport = new StreamableHTTPClientTransport(new URL(url));
  const client = new Client({ name: 'vantorix-e2e', version: '1.0.0' });
  client.onerror = (e) => errors.push(String(e && e.message ? e.message : e));

  await client.connect(transport);
  const listed = await client.listTools();
  const snapshot = await client.callTool({ name: 'report_snapshot', arguments: { sheet: 'Sales', include_plots: false } });
  const unknown = await client.callTool({ name: 'no_such_tool', arguments: {} });
  const out = {
    server: client.getServerVersion(),
    protocolVersion: transport.protocolVersion,
    tools: listed.tools.map((t) => t.name),
    snapshot,
    unknown,
    errors,
  };
  await client.close();
  process.stdout.write(JSON.stringify(out) + '\n');
}

main().catch((e) => {
  process.stdout.write(JSON.stringify({ failed: String(e && e.stack ? e.stack : e) }) + '\n');
  process.exitCode = 1;
});
