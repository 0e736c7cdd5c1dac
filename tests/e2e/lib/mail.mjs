// Reading what Postfix delivered: an mbox split into messages, each parsed as MIME
// (header unfolding, RFC 2047 words, transfer encodings, charsets).

// Splits an mbox text at its "From " separator lines; local(8) quotes such lines in bodies as ">From ".
export function splitMbox(buffer) {
  const text = buffer.toString('latin1'); // byte-preserving; decoded per part below
  const messages = [];
  let current = null;
  for (const line of text.split('\n')) {
    if (line.startsWith('From ')) {
      if (current) messages.push(current);
      current = [];
    } else if (current) {
      current.push(line.replace(/^>(>*From )/, '$1'));
    }
  }
  if (current) messages.push(current);
  // Each message ends with the blank line that mbox puts before the next separator.
  return messages.map((lines) => {
    while (lines.length && lines[lines.length - 1] === '') lines.pop();
    return Buffer.from(lines.join('\n'), 'latin1');
  });
}

export const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

function charsetDecoder(charset) {
  try {
    return new TextDecoder((charset || 'us-ascii').toLowerCase(), { fatal: true });
  } catch {
    throw new Error(`unknown charset ${charset}`);
  }
}

function bytesOf(text) {
  return Buffer.from(text, 'latin1');
}

function decodeQ(word, underscoreIsSpace = true) {
  const bytes = [];
  for (let i = 0; i < word.length; i++) {
    const c = word[i];
    if (c === '_' && underscoreIsSpace) bytes.push(0x20);
    else if (c === '=' && /^[0-9A-Fa-f]{2}$/.test(word.slice(i + 1, i + 3))) {
      bytes.push(parseInt(word.slice(i + 1, i + 3), 16));
      i += 2;
    } else bytes.push(c.charCodeAt(0));
  }
  return Buffer.from(bytes);
}

// RFC 2047: encoded words, with the blanks between two adjacent words dropped.
export function decodeHeaderValue(raw) {
  const wordRe = /=\?([^?]+)\?([BbQq])\?([^?]*)\?=/g;
  let out = '';
  let last = 0;
  let previousWasWord = false;
  for (const m of raw.matchAll(wordRe)) {
    const between = raw.slice(last, m.index);
    if (!(previousWasWord && /^[ \t]*$/.test(between))) out += charsetDecoder('utf-8').decode(bytesOf(between));
    const [, charset, enc, data] = m;
    const bytes = enc.toUpperCase() === 'B' ? Buffer.from(data, 'base64') : decodeQ(data);
    out += charsetDecoder(charset.split('*')[0]).decode(bytes);
    last = m.index + m[0].length;
    previousWasWord = true;
  }
  out += charsetDecoder('utf-8').decode(bytesOf(raw.slice(last)));
  return out;
}

// Splits a header block (latin1-held bytes) into [name, raw value] pairs, unfolded.
function parseHeaderBlock(block) {
  const headers = [];
  for (const line of block.split(/\r?\n/)) {
    if (/^[ \t]/.test(line) && headers.length) headers[headers.length - 1][1] += line;
    else if (line) {
      const colon = line.indexOf(':');
      if (colon <= 0) throw new Error(`not a header line: ${JSON.stringify(line)}`);
      headers.push([line.slice(0, colon), line.slice(colon + 1).trim()]);
    }
  }
  return headers;
}

function parameters(value) {
  const [type, ...rest] = value.split(';');
  const params = {};
  for (const p of rest) {
    const m = /^\s*([^=\s]+)\s*=\s*(?:"([^"]*)"|(\S*))/.exec(p);
    if (m) params[m[1].toLowerCase()] = m[2] ?? m[3];
  }
  return { type: type.trim().toLowerCase(), params };
}

function decodeTransfer(bodyLatin1, encoding) {
  switch ((encoding || '7bit').toLowerCase()) {
    case 'base64':
      return Buffer.from(bodyLatin1.replace(/\s+/g, ''), 'base64');
    case 'quoted-printable': {
      return decodeQ(bodyLatin1.replace(/=\r?\n/g, ''), false);
    }
    case '7bit':
    case '8bit':
    case 'binary':
      return bytesOf(bodyLatin1);
    default:
      throw new Error(`unknown transfer encoding ${encoding}`);
  }
}

// One message as { headers: [[name, decoded value]], header(name), all(name), raw, text, parts }.
// `text` is the decoded text of the first text/plain part (or the only part).
export function parseMessage(buffer) {
  const raw = buffer.toString('latin1');
  const sep = /\r?\n\r?\n/.exec(raw);
  const headBlock = sep ? raw.slice(0, sep.index) : raw;
  const body = sep ? raw.slice(sep.index + sep[0].length) : '';
  const rawHeaders = parseHeaderBlock(headBlock);
  const headers = rawHeaders.map(([n, v]) => [n, decodeHeaderValue(v)]);
  const all = (name) => headers.filter(([n]) => n.toLowerCase() === name.toLowerCase()).map(([, v]) => v);
  const header = (name) => all(name)[0];
  const ctype = parameters(header('Content-Type') || 'text/plain; charset=us-ascii');
  let parts = [];
  if (ctype.type.startsWith('multipart/')) {
    const boundary = ctype.params.boundary;
    if (!boundary) throw new Error('multipart without boundary');
    const chunks = body.split(new RegExp(`\\r?\\n?--${escapeRegExp(boundary)}`));
    parts = chunks.slice(1).filter((c) => !c.startsWith('--')).map((c) => parseMessage(bytesOf(c.replace(/^\r?\n/, ''))));
  }
  let text;
  if (parts.length) {
    text = parts.find((p) => p.contentType.type === 'text/plain')?.text;
  } else {
    const bytes = decodeTransfer(body, header('Content-Transfer-Encoding'));
    text = ctype.type.startsWith('text/') ? charsetDecoder(ctype.params.charset).decode(bytes) : undefined;
  }
  return { headers, rawHeaders, header, all, raw, text, parts, contentType: ctype };
}

// The addresses of an address-list header value ("A <a@b>, c@d").
export function addresses(value) {
  if (!value) return [];
  return value
    .split(',')
    .map((a) => (/<([^>]*)>/.exec(a)?.[1] ?? a).trim().toLowerCase())
    .filter(Boolean);
}
