// The application's side of the message path in the page: platform_webview.cpp wraps this body in
// one function together with qwebchannel.js and injects both at document creation into an isolated
// world, where the page's scripts can neither see nor change the built-ins they use. Each value
// or request that web_message_entry.js hands over waits in a queue until the web channel is
// connected; all of them leave in the order in which they were posted. Answers to requests come
// back over the channel and go to the entry as events on `document`.

var pending = [];
var host = null;

// This document's own token: the application answers each request to the document that asked,
// so a later document of the same page (after a reload) never takes an earlier one's answers.
var documentToken = (function () {
    var words = new Uint32Array(4);
    crypto.getRandomValues(words);
    return Array.prototype.map.call(words, function (word) { return word.toString(16); }).join('-');
})();

// A request as the entry writes it: "ID\nKIND\n…" (see web_message_entry.js).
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
        if (message.kind === 'text')
            host.postMessage(message.value);
        else if (message.kind === 'not-text')
            host.postNotText(message.value);
        else
            sendRequest(message.value);
    }
}

function take(kind) {
    return function (event) {
        // The entry sends only texts; anything else did not come from it.
        if (typeof event.detail !== 'string')
            return;
        pending.push({ kind: kind, value: event.detail });
        flush();
    };
}

function answer(token, text) {
    if (token !== documentToken || typeof text !== 'string')
        return;
    document.dispatchEvent(new CustomEvent('printchannel-answer', { detail: text }));
}

function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) {
        setTimeout(connect, 20);  // the transport comes with the document; wait for it
        return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
        host = channel.objects.printChannelHost || null;
        if (host !== null)
            host.answered.connect(answer);
        flush();
    });
}

document.addEventListener('printchannel-message', take('text'));
document.addEventListener('printchannel-not-text', take('not-text'));
document.addEventListener('printchannel-request', take('request'));
connect();
