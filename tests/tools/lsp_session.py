#!/usr/bin/env python3
"""A scripted editor session with `kestrel lsp`: every answer a client relies on is checked."""
import json
import os
import re
import subprocess
import sys
import tempfile


class Client:
    def __init__(self, kestrel):
        self.process = subprocess.Popen([kestrel, "lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.next_id = 1

    def send(self, method, params=None, request=True):
        message = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        if request:
            message["id"] = self.next_id
            self.next_id += 1
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()
        return message.get("id")

    def receive(self):
        length = None
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("the server closed its output")
            line = line.strip()
            if not line:
                break
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":")[1])
        return json.loads(self.process.stdout.read(length))

    def request(self, method, params):
        wanted = self.send(method, params)
        while True:
            message = self.receive()
            if message.get("id") == wanted:
                return message

    def notification(self, method):
        while True:
            message = self.receive()
            if message.get("method") == method:
                return message["params"]


def expect(condition, what):
    if not condition:
        print("FAILED:", what)
        sys.exit(1)


def main():
    client = Client(sys.argv[1])
    reply = client.request("initialize", {"processId": None, "rootUri": None, "capabilities": {}})
    caps = reply["result"]["capabilities"]
    expect(caps.get("hoverProvider") and caps.get("definitionProvider") and caps.get("documentSymbolProvider"),
           "initialize announces hover, definition and symbols")
    expect("." in caps["completionProvider"]["triggerCharacters"], "completion is triggered by '.'")
    client.send("initialized", {}, request=False)

    uri = "file:///tmp/game.kst"
    broken = "x = 1;\nIf (x == 1 { y = 2; }\n"
    client.send("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "kestrel", "version": 1, "text": broken}},
                request=False)
    diagnostics = client.notification("textDocument/publishDiagnostics")
    expect(diagnostics["uri"] == uri and len(diagnostics["diagnostics"]) == 1, "one diagnostic for the broken script")
    d = diagnostics["diagnostics"][0]
    expect(d["range"]["start"]["line"] == 1, f"the diagnostic is on the second line: {d}")
    expect(d["message"].startswith("error ") and d["severity"] == 1, f"the diagnostic names the error: {d}")
    # The same words and place as kestrel check, which counts from 1 (the line is ASCII, so
    # characters and UTF-16 units agree).
    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, "game.kst")
        with open(script, "w", encoding="cp1252") as f:
            f.write(broken)
        checked = subprocess.run([sys.argv[1], "check", script], capture_output=True, text=True).stdout
    header = re.match(r".*:(\d+):(\d+): (error \d+: .*)", checked.splitlines()[0])
    expect(header and d["message"] == header.group(3), f"the words of kestrel check: {d['message']} / {checked}")
    expect(d["range"]["start"] == {"line": int(header.group(1)) - 1, "character": int(header.group(2)) - 1},
           f"the place of kestrel check: {d['range']} / {checked}")

    fixed = ("// a game\nFunction Fire(power)\n{\n    Return Math.Sqrt(power);\n}\n"
             "w = New Window(\"Game\", 320, 200);\nscore = Fire(16);\nw.\nMath.\nFunction Go(t)\n{ t.Start(); }\n")
    client.send("textDocument/didChange", {"textDocument": {"uri": uri, "version": 2}, "contentChanges": [{"text": fixed}]},
                request=False)
    diagnostics = client.notification("textDocument/publishDiagnostics")
    # The last two lines are left unfinished on purpose: an error is expected there, none before.
    expect(all(x["range"]["start"]["line"] >= 7 for x in diagnostics["diagnostics"]), f"no error before the unfinished lines: {diagnostics}")

    items = client.request("textDocument/completion", {"textDocument": {"uri": uri}, "position": {"line": 8, "character": 5}})["result"]
    labels = {i["label"] for i in items}
    expect({"Sqrt", "Random", "Pi"} <= labels, "members of Math after 'Math.'")
    sqrt = next(i for i in items if i["label"] == "Sqrt")
    expect("Square root" in sqrt.get("documentation", ""), "completion items carry the description")

    items = client.request("textDocument/completion", {"textDocument": {"uri": uri}, "position": {"line": 7, "character": 2}})["result"]
    labels = {i["label"] for i in items}
    expect({"SetPenColor", "OnMouseDown", "Ellipse"} <= labels, "members of a variable made with New Window")

    items = client.request("textDocument/completion", {"textDocument": {"uri": uri}, "position": {"line": 6, "character": 0}})["result"]
    labels = {i["label"] for i in items}
    expect({"Window", "Timer", "Fire", "score", "If"} <= labels, "class names, the script's functions and globals, keywords")

    hover = client.request("textDocument/hover", {"textDocument": {"uri": uri}, "position": {"line": 3, "character": 18}})["result"]
    expect(hover and "Sqrt(x)" in hover["contents"]["value"] and "Square root" in hover["contents"]["value"],
           f"hover shows the form and the description: {hover}")
    hover = client.request("textDocument/hover", {"textDocument": {"uri": uri}, "position": {"line": 10, "character": 6}})["result"]
    expect(hover and "Timer: " in hover["contents"]["value"] and "Window: " not in hover["contents"]["value"],
           f"hover on a member of a value of unknown class lists the classes that have it: {hover}")
    items = client.request("textDocument/completion", {"textDocument": {"uri": uri}, "position": {"line": 10, "character": 4}})["result"]
    expect({"Start", "Ellipse", "Play"} <= {i["label"] for i in items}, "members of every class after a value of unknown class")
    hover = client.request("textDocument/hover", {"textDocument": {"uri": uri}, "position": {"line": 5, "character": 10}})["result"]
    expect(hover and "class Window" in hover["contents"]["value"], "hover on a class name")

    location = client.request("textDocument/definition", {"textDocument": {"uri": uri}, "position": {"line": 6, "character": 9}})["result"]
    expect(location and location["range"]["start"]["line"] == 1, f"Fire is defined on the second line: {location}")

    symbols = client.request("textDocument/documentSymbol", {"textDocument": {"uri": uri}})["result"]
    expect([s["name"] for s in symbols] == ["Fire", "Go"] and symbols[0]["range"]["end"]["line"] == 4, f"document symbols: {symbols}")

    reply = client.request("shutdown", None)
    expect("result" in reply and reply["result"] is None, "shutdown answers null")
    client.send("exit", None, request=False)
    expect(client.process.wait(timeout=10) == 0, "the server ends with status 0 after shutdown and exit")
    print("language server session: all answers as expected")


if __name__ == "__main__":
    main()
