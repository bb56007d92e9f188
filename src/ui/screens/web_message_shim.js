// The application's side of the message path in the page: platform_webview.cpp wraps this body in
// one function together with qwebchannel.js and injects both at document creation into an isolated
// world, where the page's scripts can neither see nor change the built-ins they use. Each value
// or request that web_message_entry.js hands over waits in a queue until the web channel is
// connected; all of them leave in the order in which they were posted. Posts, requests and
// answers travel between the entry and this shim over a MessageChannel that no page script holds.

var pending = [];
var host = null;
var entry = null;  // our end of the entry's channel

// This document's own token: the application answers each request to the document that asked,
// so a later document of the same page (after a reload) never takes an earlier one's answers.
var documentToken = (function () {
    var words = new Uint32Array(4);
    crypto.getRandomValues(words);
    return Array.prototype.map.call(words, function (word) { return word.toString(16); }).join('-');
})();

// A request as the entry writes it after its "request" line: "ID\nKIND\n…" (see
// web_message_entry.js).
function sendRequest(text) {
    var lines = text.split('\n');
    var id = parseInt(lines[0], 10);
    var kind = lines[1];
    if (!(id > 0))
        return;
    if (kind === 'printers') {
        host.printers(documentToken, id);
        return;
    }
    if (kind === 'jobs') {
        host.jobs(documentToken, id);
        return;
    }
    if (kind === 'drawer') {
        var role = '';
        try {
            role = decodeURIComponent(lines[2]);
        } catch (e) {
            role = '';  // no role name: the application refuses it
        }
        host.openDrawer(documentToken, id, role);
        return;
    }
    var dialog = lines[2] !== '0';
    if (kind === 'print') {
        // "ID\nprint\nDIALOG\nPAGE-ID\n" and the message, line breaks included.
        var pageId = '';
        try {
            pageId = decodeURIComponent(lines[3]);
        } catch (e) {
            pageId = '';
        }
        host.print(documentToken, id, lines.slice(4).join('\n'), dialog, pageId);
    } else if (kind === 'not-text') {
        host.printNotText(documentToken, id, lines.slice(3).join('\n'), dialog);
    }
}

function flush() {
    while (host !== null && pending.length > 0) {
        var message = pending.shift();
        if (message.kind === 'post')
            host.postMessage(message.value);
        else if (message.kind === 'not-text')
            host.postNotText(message.value);
        else if (message.kind === 'request')
            sendRequest(message.value);
    }
}

// One text from the entry: what it is ("post", "not-text" or "request") on the first line, then
// what it carries.
function take(event) {
    var text = event.data;
    if (typeof text !== 'string')
        return;
    var cut = text.indexOf('\n');
    if (cut < 0)
        return;
    pending.push({ kind: text.slice(0, cut), value: text.slice(cut + 1) });
    flush();
}

function answer(token, text) {
    if (token !== documentToken || typeof text !== 'string' || entry === null)
        return;
    entry.postMessage(text);
}

// An event of the application goes to this document's entry, whatever document asked before.
function raise(text) {
    if (typeof text !== 'string' || entry === null)
        return;
    entry.postMessage(text);
}

function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) {
        setTimeout(connect, 20);  // the transport comes with the document; wait for it
        return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
        host = channel.objects.printChannelHost || null;
        if (host !== null) {
            host.answered.connect(answer);
            host.eventRaised.connect(raise);
        }
        flush();
    });
}

// The entry offers its channel once, when it runs at document creation after this shim and
// before any script of the page. Only that first offer is taken: a later one can only be a page's.
document.addEventListener('printchannel-connect', function offered(event) {
    document.removeEventListener('printchannel-connect', offered);
    if (event.ports.length !== 1)
        return;
    entry = event.ports[0];
    entry.onmessage = take;
});
connect();
