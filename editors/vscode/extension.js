// Starts `kestrel lsp` for .kst files: diagnostics while typing, completion, hover with the class
// reference, go to definition and the outline of functions.
const vscode = require("vscode");

let client;

function activate(context) {
  let languageClient;
  try {
    languageClient = require("vscode-languageclient/node");
  } catch (error) {
    vscode.window.showWarningMessage(
      "Kestrel: run `npm install --omit=dev` in the extension's folder to enable the language server " +
        "(highlighting works without it).");
    return;
  }
  const command = vscode.workspace.getConfiguration("kestrel").get("path") || "kestrel";
  const server = { command, args: ["lsp"] };
  client = new languageClient.LanguageClient(
    "kestrel",
    "Kestrel",
    { run: server, debug: server },
    { documentSelector: [{ language: "kestrel" }] });
  client.start();
  context.subscriptions.push({ dispose: () => client && client.stop() });
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
