// The whole road of a form mail: the main window writes the script (Qt, offscreen), a web
// server runs it (lighttpd, and Apache in the two ways hosts set it up), Chromium fills in
// and submits the form, and Postfix delivers the mail to local mailboxes that we read back
// and parse. Every case runs on each web server set-up.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, chownSync, copyFileSync, readFileSync, writeFileSync, readdirSync, statSync, rmSync, existsSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { chromium } from 'playwright-core';
import { MailServer, USERS, DOMAIN, address, until } from './lib/postfix.mjs';
import { SETUPS, webUser } from './lib/web.mjs';
import { addresses } from './lib/mail.mjs';

const SAVE = process.env.E2E_SAVE;
const TEMPLATES = process.env.E2E_TEMPLATES;
const SET_SETTINGS = process.env.E2E_SET_SETTINGS;
const SITE = address(USERS.site);
const SALES = address(USERS.sales);
const VISITOR = address(USERS.visitor);
// The field that people leave empty and robots fill in, as the script knows it by default.
const TRAP = 'leeg_laten';
// Typed as the hint on the tab asks, with the backslash before the @.
const typed = (addr) => addr.replace('@', '\\@');

let work, mail, browser, header, footer, trapMarkup;
// The set-up whose cases run now; the set-ups run one after the other.
let programDir, web;
let unique = 0;
const token = (what) => `${what}-${process.pid}-${++unique}-${Math.random().toString(36).slice(2, 8)}`;

before(async () => {
  assert.ok(SAVE && TEMPLATES && SET_SETTINGS, 'E2E_SAVE, E2E_TEMPLATES and E2E_SET_SETTINGS come from ctest');
  process.umask(0o022);
  work = mkdtempSync('/tmp/vantrel-e2e-');
  chmodSync(work, 0o755); // the web server's user must reach the cgi-bin in here
  header = readFileSync(join(TEMPLATES, 'header.txt'), 'utf8').replace(/\r\n?/g, '\n');
  footer = readFileSync(join(TEMPLATES, 'footer.txt'), 'utf8').replace(/\r\n?/g, '\n');
  mail = new MailServer(work);
  mail.start();
  const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  browser = await chromium.launch({
    executablePath,
    args: [
      '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
});

after(async () => {
  await browser?.close();
  mail?.stop();
  if (work && !process.env.E2E_KEEP) rmSync(work, { recursive: true, force: true });
});

// A fresh browser context of a visitor who reads Dutch, as the site's visitors do unless a
// test says otherwise; the script follows the browser's language.
const newContext = (options = {}) => browser.newContext({ locale: 'nl-NL', ...options });
const sendmailPath = () => execFileSync('postconf', ['-h', 'sendmail_path'], { encoding: 'utf8' }).trim();
const perlString = (text) => `'${text.replace(/[\\']/g, '\\$&')}'`;

// Types the steps into the main window and presses "Opslaan"; returns the script as
// { path, url, file, privateDir }, installed on the web server. "Mail prog:" gets the path of
// Postfix's own sendmail command, as the author would look it up. The private folder is one
// of the web server's user outside anything served, as the help text tells, unless another
// is given; with privateDir null the script keeps its default, in the user's home folder.
function saveScript(title, steps, { privateDir = ownPrivateDir(title) } = {}) {
  const sendmail = sendmailPath();
  const all = [['Text7', sendmail], ...steps, ['Text9', title]];
  const r = spawnSync(SAVE, [programDir, ...all.map(([k, v]) => `${k}=${v}`)], {
    encoding: 'utf8',
    env: { ...process.env, QT_QPA_PLATFORM: 'offscreen' },
  });
  assert.equal(r.status, 0, `the main window's Save failed: ${r.stderr}`);
  const path = r.stdout.trim();
  assert.equal(dirname(path), programDir);
  assert.equal(statSync(path).mode & 0o755, 0o755, 'the saved script is executable for the web server');
  const script = { path, privateDir };
  if (privateDir === null) Object.assign(script, web.install(script.path));
  else setSettings(script, { PRIVATE_DIR: perlString(privateDir) });
  return script;
}

function ownPrivateDir(title) {
  const parent = join(dirname(programDir), 'private');
  mkdirSync(parent, { recursive: true, mode: 0o755 });
  const dir = join(parent, title);
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  const { uid, gid } = webUser();
  chownSync(dir, uid, gid);
  return dir;
}

// Edits settings kept by hand in the saved script through the tests' one tool for it, and
// installs the script again. settings: { NAME: Perl value }.
function setSettings(script, settings) {
  const args = Object.entries(settings).map(([name, value]) => `${name}=${value}`);
  const r = spawnSync('perl', [SET_SETTINGS, script.path, ...args], { encoding: 'utf8' });
  assert.equal(r.status, 0, `setting ${args.join(' ')} failed: ${r.stderr}`);
  Object.assign(script, web.install(script.path));
}

// What the script's spool holds: [{ name, mode, text }].
function spooled(script) {
  const spool = join(script.privateDir, 'spool');
  if (!existsSync(spool)) return [];
  return readdirSync(spool).filter((n) => n.endsWith('.eml')).map((name) => ({
    name,
    mode: statSync(join(spool, name)).mode & 0o777,
    text: readFileSync(join(spool, name), 'utf8'),
  }));
}

// The installed script run from a shell by the web server's user, with no CGI environment.
const fromShell = (script, ...args) => shellAs('www-data', script, ...args);

// The same by another user (root, say), who leaves it to the check to know whom the web
// server runs the script as.
function shellAs(user, script, ...args) {
  return spawnSync('runuser', ['-u', user, '--', 'perl', script.file, ...args], {
    encoding: 'utf8',
    cwd: dirname(script.file),
    env: { PATH: '/usr/sbin:/usr/bin:/bin', LANG: 'C.UTF-8' },
    timeout: 60000,
  });
}

const esc = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

// A form page on our web server. Fields: [name, kind, options?] with kind text, email,
// textarea, select (options = values), file, hidden (options = value) or trap (the field for
// robots, as the readme's example forms carry it).
function formPage(name, action, fields, enctype = 'application/x-www-form-urlencoded') {
  const rows = fields.map(([n, kind, opt]) => {
    if (kind === 'textarea') return `<textarea name="${esc(n)}"></textarea>`;
    if (kind === 'select') return `<select name="${esc(n)}">${opt.map((o) => `<option value="${esc(o)}">${esc(o)}</option>`).join('')}</select>`;
    if (kind === 'hidden') return `<input type="hidden" name="${esc(n)}" value="${esc(opt)}">`;
    if (kind === 'trap') return trapMarkup;
    return `<input type="${kind}" name="${esc(n)}">`;
  });
  return web.page(
    `${name}.html`,
    `<!DOCTYPE html><html lang="nl"><head><meta charset="utf-8"><title>Contact</title></head><body>
<form method="post" action="${esc(action)}" enctype="${enctype}">
${rows.map((r, i) => (fields[i][1] === 'trap' ? r : `<p>${r}</p>`)).join('\n')}
<p><button id="verstuur" type="submit">Verstuur</button></p>
</form></body></html>`,
  );
}

const contactFields = [['name', 'text'], ['email', 'text'], ['bericht', 'textarea'], [TRAP, 'trap']];

// A visitor opens the page in a fresh browser context, fills it in and submits it.
// values: { field: text }; files: { field: {name, mimeType, buffer} }.
async function visit(pageUrl, values, { files = {}, before: beforeSubmit } = {}) {
  const context = await newContext();
  const page = await context.newPage();
  try {
    await page.goto(pageUrl);
    for (const [n, v] of Object.entries(values)) {
      const el = page.locator(`[name="${n}"]`);
      if ((await el.evaluate((e) => e.tagName)) === 'SELECT') await el.selectOption(v);
      else await el.fill(v);
    }
    for (const [n, f] of Object.entries(files)) await page.locator(`[name="${n}"]`).setInputFiles(f);
    if (beforeSubmit) await beforeSubmit(page);
    const [response] = await Promise.all([page.waitForNavigation(), page.click('#verstuur')]);
    return {
      status: response.status(),
      contentType: response.headers()['content-type'],
      body: await response.text(),
      text: await page.locator('body').innerText(),
      injected: await page.evaluate(() => window.__vantrelInjected),
      hrefs: await page.locator('a').evaluateAll((as) => as.map((a) => a.getAttribute('href'))),
    };
  } finally {
    await context.close();
  }
}

// Everything the mail server delivered because of `action`, per mailbox.
async function delivered(action) {
  const marks = mail.marks();
  const errorsBefore = web.errorLog().length;
  const result = await action();
  const got = await mail.settle(marks);
  return { result, got, scriptErrors: web.errorLog().slice(errorsBefore) };
}

function assertOnlyMail(got, expected) {
  for (const box of ['site', 'sales', 'visitor', 'bounces']) {
    assert.equal(got[box].length, expected[box] ?? 0, `mails in the ${box} mailbox: ${got[box].map((m) => m.header('Subject')).join(' | ')}`);
  }
}

function assertPage(page) {
  assert.match(page.contentType, /^text\/html;\s*charset=utf-8$/i);
  assert.ok(page.body.includes(header.trimEnd()), 'the page opens with the header');
  assert.ok(page.body.includes(footer.trimEnd()), 'the page closes with the footer');
}

// The one mail the recipient got, with the checks every form mail must pass. It comes from
// the site address it went to.
function formMail(msg, { to, replyTo, subject }) {
  assert.deepEqual(addresses(msg.header('To')), [to]);
  assert.deepEqual(addresses(msg.header('From')), [to]);
  assert.deepEqual(msg.all('Cc'), []);
  assert.deepEqual(msg.all('Bcc'), []);
  assert.deepEqual(addresses(msg.header('Delivered-To')), [to]);
  if (replyTo) assert.deepEqual(addresses(msg.header('Reply-To')), [replyTo]);
  assert.equal(msg.header('Subject'), subject);
  for (const [n, v] of msg.rawHeaders) assert.match(v, /^[\x20-\x7e\t]*$/, `header ${n} is plain ASCII (RFC 2047 for the rest)`);
  assert.match(msg.contentType.params.charset ?? '', /^utf-8$/i);
  wellFormed(msg);
  return msg.text;
}

// The trap field of the form a saved script serves, as the browser reads it: the child of the
// form that holds the input named TRAP, whole. Pages of the test's own carry it the same way.
async function servedTrap(script) {
  const context = await newContext();
  try {
    const page = await context.newPage();
    await page.goto(script.url);
    const markup = await page.evaluate((name) => document.querySelector(`form [name="${name}"]`)?.closest('form > *')?.outerHTML, TRAP);
    assert.ok(markup, `the served form has the field ${TRAP}`);
    return markup;
  } finally {
    await context.close();
  }
}

// A visitor opens the script's own address, fills in the served form and, after `wait`
// milliseconds, submits it. Returns where the browser landed and what it shows.
// With `again`, the page that comes back is sent once more after that many milliseconds;
// `first` then holds the status and text of the first answer.
async function visitServed(url, values, { wait = 3200, locale, again } = {}) {
  const context = await newContext(locale ? { locale } : {});
  const page = await context.newPage();
  try {
    await page.goto(url);
    const formLang = await page.evaluate(() => document.documentElement.lang);
    const formText = await page.locator('body').innerText();
    for (const [n, v] of Object.entries(values)) await page.locator(`form [name="${n}"]`).fill(v);
    if (wait) await page.waitForTimeout(wait);
    let [response] = await Promise.all([page.waitForNavigation(), page.click('form button[type="submit"]')]);
    let first;
    if (again !== undefined) {
      first = { status: response.status(), text: await page.locator('body').innerText() };
      await page.waitForTimeout(again);
      [response] = await Promise.all([page.waitForNavigation(), page.click('form button[type="submit"]')]);
    }
    return {
      first,
      formLang,
      formText,
      status: response.status(),
      url: page.url(),
      lang: await page.evaluate(() => document.documentElement.lang),
      text: await page.locator('body').innerText(),
    };
  } finally {
    await context.close();
  }
}

// The checks every mail the script sends must pass on its way through Postfix: the site
// address it comes from is its envelope sender too, so bounces go back to the site.
function wellFormed(msg) {
  const [from] = addresses(msg.header('From'));
  assert.match(msg.header('Message-ID') ?? '', new RegExp(`^<[^<>@\\s]+@${DOMAIN.replace(/\./g, '\\.')}>$`));
  assert.ok(!Number.isNaN(Date.parse(msg.header('Date') ?? '')), `a Date header: ${msg.header('Date')}`);
  assert.equal(mail.envelopeSender(msg.header('Message-ID')), from, 'Postfix logged the site address as envelope sender');
  assert.equal(msg.header('Return-Path'), `<${from}>`);
}

// The number a kept mail is known by, from its page.
function reference(text) {
  const ref = /Uw bericht is bewaard onder nummer ([A-Z0-9]{4}-[A-Z0-9]{4})\b/.exec(text)?.[1];
  assert.ok(ref, `a reference number in: ${text}`);
  return ref;
}

const DEFAULT_SUBJECT = 'Brennock CGI handler result';
const DEFAULT_THANKS = 'Uw e-mail is verstuurd!';

test('the mail server delivers locally only and refuses every other destination at once', async () => {
  const conf = Object.fromEntries(
    execFileSync('postconf', ['default_transport', 'relay_transport', 'inet_interfaces', 'relayhost'], { encoding: 'utf8' })
      .trim().split('\n').map((l) => l.split(/\s*=\s*/)),
  );
  assert.match(conf.default_transport, /^error:/);
  assert.match(conf.relay_transport, /^error:/);
  assert.equal(conf.inet_interfaces, 'loopback-only');
  assert.equal(conf.relayhost, '');
  const before = mail.log().length;
  const outside = `${token('buiten')}@example.org`;
  execFileSync('/usr/sbin/sendmail', ['-t', '-oi'], { input: `To: ${outside}\nSubject: buiten\n\nniet verzenden\n` });
  await until('the outside address to bounce', () => new RegExp(`to=<${outside}>, relay=none, .*status=bounced`).test(mail.log().slice(before)));
  await until('an empty mail queue', () => mail.queueEmpty());
});

SETUPS.forEach((Setup, n) => describe(`on ${Setup.label}`, () => {
  before(async () => {
    const dir = join(work, `web${n}`);
    programDir = join(dir, 'program');
    mkdirSync(programDir, { recursive: true, mode: 0o755 });
    for (const f of process.env.VANTREL_DATA_FILES.split(' ')) copyFileSync(join(TEMPLATES, f), join(programDir, f));
    web = new Setup(dir, programDir);
    await web.start();
    trapMarkup = await servedTrap(saveScript('lokveld', [['Text1', typed(SITE)]]));
  });
  after(() => web?.stop());

  describe('a script with the designed defaults', () => {
    let script, page;
    before(() => {
      script = saveScript('standaard', [['Text1', typed(SITE)]]);
      page = formPage('standaard', script.url, contactFields);
    });

    test('the visitor sees the thanks page and the recipient gets the fields in form order', async () => {
      const t = token('bericht');
      const { result, got, scriptErrors } = await delivered(() =>
        visit(page, { name: 'Jan Jansen', email: VISITOR, bericht: `Goedemiddag,\nik heb een vraag. ${t}` }),
      );
      assert.equal(result.status, 200);
      assertPage(result);
      assert.ok(result.text.includes(DEFAULT_THANKS));
      assert.ok(result.hrefs.includes('https://www.example.com'), `home page link among ${result.hrefs}`);
      assertOnlyMail(got, { site: 1 });
      const body = formMail(got.site[0], { to: SITE, replyTo: VISITOR, subject: DEFAULT_SUBJECT });
      const at = ['Jan Jansen', VISITOR, `ik heb een vraag. ${t}`].map((s) => body.indexOf(s));
      assert.ok(at.every((i) => i >= 0) && at[0] < at[1] && at[1] < at[2], `fields in form order in:\n${body}`);
      assert.match(got.site[0].header('X-Mailer') ?? '', /1\.0/);
      assert.equal(scriptErrors, '', 'the script wrote nothing on its error output');
    });

    test('missing or blank required fields give a page naming them and no mail', async () => {
      const { result, got } = await delivered(() => visit(page, { name: 'Jan', email: '', bericht: '   ' }));
      assertPage(result);
      assert.ok(!result.text.includes(DEFAULT_THANKS));
      // Named as the visitor reads them: by their labels.
      assert.match(result.text, /Vul deze velden nog in: E-mail, Bericht\./);
      assertOnlyMail(got, {});
    });

    test('a multipart/form-data form is mailed like a plain one, without the file', async () => {
      const t = token('multipart');
      const secret = token('bijlage');
      const mp = formPage('standaard-multipart', script.url, [...contactFields, ['bijlage', 'file']], 'multipart/form-data');
      const { result, got } = await delivered(() =>
        visit(mp, { name: 'Zoë Prévost', email: VISITOR, bericht: `€ 12,50 ${t}` }, {
          files: { bijlage: { name: 'bijlage.txt', mimeType: 'text/plain', buffer: Buffer.from(secret) } },
        }),
      );
      assert.equal(result.status, 200);
      assert.ok(result.text.includes(DEFAULT_THANKS));
      assertOnlyMail(got, { site: 1 });
      const body = formMail(got.site[0], { to: SITE, replyTo: VISITOR, subject: DEFAULT_SUBJECT });
      assert.ok(body.includes('Zoë Prévost') && body.includes(`€ 12,50 ${t}`), body);
      assert.ok(!got.site[0].raw.includes(secret), 'the file part is not mailed');
    });

    // Under mod_cgid the script must take the unread body before it ends, or its page is lost.
    test('a body over 1,000,000 bytes is refused with 413 and sends nothing', async () => {
      const { result, got } = await delivered(() =>
        visit(page, { name: 'Groot', email: VISITOR }, {
          before: (p) => p.locator('[name="bericht"]').evaluate((e) => (e.value = 'x'.repeat(1_000_001))),
        }),
      );
      assert.equal(result.status, 413);
      assertOnlyMail(got, {});
    });

    // A visitor with a tool of their own, not a browser: raw bodies with line breaks in the
    // fields that reach a header, each trying to add a recipient.
    // [field, value, mails the recipient may get]: a broken address may be refused, but
    // line breaks in the body's fields are ordinary text and the mail goes.
    const injections = [
      ['email', (extra) => `${VISITOR}\r\nBcc: ${extra}`, [0, 1]],
      ['email', (extra) => `${VISITOR}\nCc: ${extra}`, [0, 1]],
      ['email', (extra) => `${VISITOR}\rTo: ${extra}`, [0, 1]],
      ['email', (extra) => `${VISITOR}\r\n\r\nTo: ${extra}`, [0, 1]],
      ['name', (extra) => `Jan\r\nBcc: ${extra}`, [1]],
      ['name', (extra) => `Jan\nTo: ${extra}`, [1]],
      ['bericht', (extra) => `regel\r\nBcc: ${extra}\r\n`, [1]],
      ['x\r\nBcc: ' + SALES, () => 'veld met een kop in zijn naam', [1]],
    ];
    test('CR/LF in visitor fields adds no recipient to the delivered mail', async () => {
      for (const [field, make, allowed] of injections) {
        const fields = { name: 'Jan', email: VISITOR, bericht: `injectie ${token('crlf')}` };
        fields[field] = make(`${SALES}, ${VISITOR}`);
        const { result, got } = await delivered(() =>
          fetch(script.url, {
            method: 'POST',
            headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
            body: new URLSearchParams(fields).toString(),
          }).then((r) => r.status),
        );
        const what = `${JSON.stringify(field)} = ${JSON.stringify(fields[field])} (status ${result})`;
        assert.ok(allowed.includes(got.site.length), `${what}: ${got.site.length} mails`);
        assertOnlyMail(got, { site: got.site.length });
        for (const m of got.site) {
          assert.deepEqual(addresses(m.header('To')), [SITE], what);
          assert.deepEqual([...m.all('Cc'), ...m.all('Bcc')], [], what);
          for (const [, v] of m.rawHeaders) assert.ok(!v.includes(SALES) && !/[\r\n]/.test(v), `${what}: header ${v}`);
        }
      }
    });

    test('a browser form with multi-line fields cannot add a recipient either', async () => {
      const crlfPage = formPage('standaard-crlf', script.url, [['name', 'textarea'], ['email', 'textarea'], ['bericht', 'textarea']]);
      // [values, mails the recipient may get]; the browser sends each line break as CR LF.
      const cases = [
        [{ name: `Jan\nBcc: ${SALES}`, email: VISITOR, bericht: `Hallo\nBcc: ${SALES}\n${token('textarea')}` }, [1]],
        [{ name: 'Jan', email: `${VISITOR}\nBcc: ${SALES}`, bericht: token('textarea') }, [0, 1]],
      ];
      for (const [values, allowed] of cases) {
        const { got } = await delivered(() => visit(crlfPage, values));
        assert.ok(allowed.includes(got.site.length), `${JSON.stringify(values)}: ${got.site.length} mails`);
        assertOnlyMail(got, { site: got.site.length });
        for (const m of got.site) {
          assert.deepEqual(addresses(m.header('To')), [SITE]);
          assert.deepEqual([...m.all('Cc'), ...m.all('Bcc')], []);
        }
      }
    });
  });

  describe('a script with a reply to the visitor', () => {
    const replySubject = `Bedankt voor uw bericht ${token('reply')}`;
    const replyMessage = 'Wij nemen binnen twee werkdagen contact met u op.';
    let page;
    before(() => {
      const script = saveScript('antwoord', [
        ['Text1', typed(SITE)],
        ['Check2', '1'],
        ['Text10', replySubject],
        ['Text11', replyMessage],
      ]);
      // "Reply" checks "Variabel" as well, so the form names its recipient.
      page = formPage('antwoord', script.url, [['to', 'hidden', SITE], ...contactFields]);
    });

    test('the recipient gets the form and the visitor the author\'s reply, with nothing of the visitor in it, once a day', async () => {
      const visitorText = token('bezoeker');
      const { result, got } = await delivered(() => visit(page, { name: 'Piet Klaassen', email: VISITOR, bericht: visitorText }));
      assert.equal(result.status, 200);
      assertOnlyMail(got, { site: 1, visitor: 1 });
      assert.ok(formMail(got.site[0], { to: SITE, replyTo: VISITOR, subject: DEFAULT_SUBJECT }).includes(visitorText));
      const reply = got.visitor[0];
      assert.deepEqual(addresses(reply.header('To')), [VISITOR]);
      assert.deepEqual(addresses(reply.header('From')), [SITE]);
      assert.equal(reply.header('Subject'), replySubject);
      assert.ok(reply.text.includes(replyMessage), reply.text);
      assert.ok(!reply.raw.includes(visitorText) && !reply.raw.includes('Piet Klaassen'), 'no visitor text in the reply');
      wellFormed(reply);

      // The same visitor again that day: the form is mailed, the reply is not sent twice.
      const again = token('nogmaals');
      const second = await delivered(() => visit(page, { name: 'Piet Klaassen', email: VISITOR, bericht: again }));
      assert.equal(second.result.status, 200);
      assert.ok(second.result.text.includes(DEFAULT_THANKS));
      assertOnlyMail(second.got, { site: 1 });
      assert.ok(second.got.site[0].text.includes(again));
    });

    test('a form with the trap field filled in, as robots do, gets the thanks page and sends nothing', async () => {
      const { result, got, scriptErrors } = await delivered(() =>
        visit(page, { name: 'Robot', email: address(`robot-${unique}`), bericht: token('robot') }, {
          before: async (p) => {
            // People neither see the field nor reach it with the Tab key...
            const trap = p.locator(`[name="${TRAP}"]`);
            const box = await trap.boundingBox();
            const view = p.viewportSize();
            assert.ok(!box || box.x + box.width <= 0 || box.y + box.height <= 0 || box.x >= view.width || box.y >= view.height,
              `the trap field shows at ${JSON.stringify(box)}`);
            await p.locator('[name="name"]').focus();
            for (let i = 0; i < contactFields.length; i++) {
              await p.keyboard.press('Tab');
              assert.notEqual(await p.evaluate(() => document.activeElement?.name), TRAP, 'Tab reaches the trap field');
            }
            // ...but a robot fills in every field it finds.
            await trap.evaluate((e) => (e.value = 'https://spam.example/'));
          },
        }),
      );
      assert.equal(result.status, 200);
      assertPage(result);
      assert.ok(result.text.includes(DEFAULT_THANKS));
      assertOnlyMail(got, {});
      assert.equal(scriptErrors.trimEnd().split('\n').length, 1, `one line on the error output: ${scriptErrors}`);
    });
  });

  describe('a script that shows the values again', () => {
    let page;
    before(() => {
      const script = saveScript('tonen', [['Text1', typed(SITE)], ['Check3', '1']]);
      page = formPage('tonen', script.url, contactFields);
    });

    test('the thanks page and the missing-fields page show what was typed', async () => {
      const t = token('getoond');
      const thanks = await delivered(() => visit(page, { name: 'Kees de Vries', email: VISITOR, bericht: t }));
      assert.ok(thanks.result.text.includes(DEFAULT_THANKS));
      for (const v of ['Kees de Vries', VISITOR, t]) assert.ok(thanks.result.text.includes(v), `${v} shown`);
      assertOnlyMail(thanks.got, { site: 1 });

      const missing = await delivered(() => visit(page, { name: 'Kees de Vries', email: VISITOR, bericht: '' }));
      assert.ok(!missing.result.text.includes(DEFAULT_THANKS));
      assert.ok(missing.result.text.includes('Kees de Vries'));
      assertOnlyMail(missing.got, {});
    });

    test('a <script> in a value is shown as text and never runs', async () => {
      // The check itself: the same payload unescaped on a page does set the global.
      const control = await newContext();
      const cp = await control.newPage();
      await cp.goto(web.page('control.html', '<!DOCTYPE html><p><script>window.__vantrelInjected = 1</script></p>'));
      assert.equal(await cp.evaluate(() => window.__vantrelInjected), 1);
      await control.close();

      const name = '<script>window.__vantrelInjected = 1</script>';
      const bericht = `<img src="x" onerror="window.__vantrelInjected = 2"> ${token('xss')}`;
      for (const email of [VISITOR, '']) {
        const { result } = await delivered(() => visit(page, { name, email, bericht }));
        assert.equal(result.injected, undefined, `no script ran (email "${email}")`);
        assert.ok(result.text.includes(name), 'the value is shown as typed');
        assert.ok(!result.body.includes(name), 'and not as markup');
      }
    });
  });

  describe('a script with a variable recipient', () => {
    let page, script;
    before(() => {
      // "Variabel" also checks "Reply"; the author then words the reply.
      script = saveScript('variabel', [
        ['Text1', `${typed(SITE)},${SALES}`],
        ['Check1', '1'],
        ['Text10', 'Uw bericht is ontvangen'],
        ['Text11', 'Dank u wel.'],
      ]);
      page = formPage('variabel', script.url, [['to', 'select', [SITE, SALES, VISITOR, 'iemand@example.org']], ...contactFields]);
    });

    test('an allowed "to" receives the mail', async () => {
      const t = token('verkoop');
      const { result, got } = await delivered(() => visit(page, { to: SALES, name: 'An', email: VISITOR, bericht: t }));
      assert.equal(result.status, 200);
      assertOnlyMail(got, { sales: 1, visitor: 1 });
      assert.ok(formMail(got.sales[0], { to: SALES, replyTo: VISITOR, subject: DEFAULT_SUBJECT }).includes(t));
      assert.equal(got.visitor[0].header('Subject'), 'Uw bericht is ontvangen');
    });

    test('a "to" the author did not list gets an error page and no mail at all', async () => {
      for (const to of [VISITOR, 'iemand@example.org']) {
        const { result, got } = await delivered(() => visit(page, { to, name: 'An', email: VISITOR, bericht: token('verboden') }));
        assert.ok(result.status >= 400, `status ${result.status} for ${to}`);
        assertPage(result);
        assertOnlyMail(got, {});
      }
    });

    test('CR/LF or a list in "to" adds no recipient', async () => {
      // [to, the mailbox that must stay empty]
      const cases = [
        [`${SITE}\r\nBcc: ${SALES}`, 'sales'],
        [`${SITE}\nCc: ${SALES}`, 'sales'],
        [`${SALES}\rTo: ${SITE}`, 'site'],
        [`${SALES},${SITE}`, 'site'],
      ];
      for (const [to, untouched] of cases) {
        const { got } = await delivered(() =>
          fetch(script.url, {
            method: 'POST',
            headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
            body: new URLSearchParams({ to, name: 'An', email: VISITOR, bericht: token('to') }).toString(),
          }),
        );
        const what = JSON.stringify(to);
        assert.equal(got[untouched].length, 0, what);
        assert.equal(got.bounces.length, 0, what);
        assert.ok(got.visitor.length <= 1, what);
        for (const m of [...got.site, ...got.sales]) assert.equal(addresses(m.header('To')).length, 1, what);
      }
    });
  });

  describe('values in Dutch and beyond Latin-1', () => {
    const subject = 'Reactie via het formulier: é ë € 漢';
    const thanks = 'Hartelijk dank, Zoë! Wij reageren snel € 漢';
    let script;
    before(() => {
      script = saveScript('uitgebreid', [
        ['Text1', typed(SITE)],
        ['Text3', subject],
        ['Text4', thanks],
        ['Check3', '1'],
      ]);
    });

    for (const enctype of ['application/x-www-form-urlencoded', 'multipart/form-data']) {
      test(`arrive intact in page and mail (${enctype})`, async () => {
        const page = formPage(`uitgebreid-${enctype.split('/')[0]}`, script.url, contactFields, enctype);
        const name = "Gérard van 't Hoëk";
        const bericht = `Één euro: € — 漢字 — ĳs ${token('unicode')}`;
        const { result, got } = await delivered(() => visit(page, { name, email: VISITOR, bericht }));
        assert.equal(result.status, 200);
        for (const v of [thanks, name, bericht]) assert.ok(result.text.includes(v), `page shows ${v}`);
        assertOnlyMail(got, { site: 1 });
        const body = formMail(got.site[0], { to: SITE, replyTo: VISITOR, subject });
        for (const v of [name, bericht]) assert.ok(body.includes(v), `mail holds ${v}:\n${body}`);
      });
    }
  });

  describe('a script whose Perl line asks for taint mode', () => {
    test('"#!/usr/bin/perl -T" runs and mails', async () => {
      const script = saveScript('taint', [['Text1', typed(SITE)], ['Text5', '#!/usr/bin/perl -T'], ['Check2', '1'], ['Text10', 'Ontvangen'], ['Text11', 'Dank.']]);
      assert.equal(readFileSync(script.path, 'utf8').split('\n')[0], '#!/usr/bin/perl -T');
      const page = formPage('taint', script.url, [['to', 'hidden', SITE], ...contactFields]);
      const t = token('taint');
      const { result, got, scriptErrors } = await delivered(() => visit(page, { name: 'Taint', email: VISITOR, bericht: t }));
      assert.equal(result.status, 200, result.text);
      assert.ok(result.text.includes(DEFAULT_THANKS));
      assertOnlyMail(got, { site: 1, visitor: 1 });
      assert.ok(formMail(got.site[0], { to: SITE, replyTo: VISITOR, subject: DEFAULT_SUBJECT }).includes(t));
      assert.equal(scriptErrors, '');
    });
  });

  describe('a script over its sending budget', () => {
    test('a mail over the budget waits in the spool while it has room; after that the visitor is asked to try later', async () => {
      const script = saveScript('budget', [['Text1', typed(SITE)]]);
      setSettings(script, { MAILS_PER_HOUR: '1', SPOOL_LIMIT: '0' });
      const page = formPage('budget', script.url, contactFields);
      const send = (t) => delivered(() => visit(page, { name: 'Budget', email: VISITOR, bericht: t }));

      const first = await send(token('binnen'));
      assert.equal(first.result.status, 200);
      assertOnlyMail(first.got, { site: 1 });

      const over = await send(token('erboven'));
      assert.equal(over.result.status, 503, over.result.text);
      assertPage(over.result);
      assert.match(over.result.text, /probeer het later opnieuw/);
      assertOnlyMail(over.got, {});
      assert.deepEqual(spooled(script), []);

      setSettings(script, { SPOOL_LIMIT: '10_000_000' });
      const t = token('bewaard');
      const kept = await send(t);
      assert.equal(kept.result.status, 202, kept.result.text);
      const ref = reference(kept.result.text);
      assertOnlyMail(kept.got, {});
      assert.deepEqual(spooled(script).map((f) => [f.name, f.text.includes(t)]), [[`${ref}.eml`, true]]);
    });
  });

  describe('the limits where the script really runs', () => {
    const replySteps = (subject) => [['Text1', typed(SITE)], ['Check2', '1'], ['Text10', subject], ['Text11', 'Tot snel.']];
    const installationText = async (script) => {
      const context = await newContext();
      try {
        const p = await context.newPage();
        await p.goto(`${script.url}?install`);
        return await p.locator('body').innerText();
      } finally {
        await context.close();
      }
    };

    test('with its default folder, which the web server\'s user cannot make, form mails go, no reply does, and the page says "nee"', async () => {
      // The home folder of www-data is root's on a stock Debian.
      const script = saveScript('thuismap', replySteps(token('geen-antwoord')), { privateDir: null });
      setSettings(script, { MAILS_PER_HOUR: '2' });
      const page = formPage('thuismap', script.url, [['to', 'hidden', SITE], ...contactFields]);
      for (let i = 0; i < 3; i++) {
        const t = token('thuismap');
        const { result, got } = await delivered(() => visit(page, { name: 'Thuis', email: VISITOR, bericht: t }));
        assert.equal(result.status, 200, result.text);
        assertOnlyMail(got, { site: 1 });
        assert.ok(got.site[0].text.includes(t));
      }
      const text = await installationText(script);
      assert.ok(text.includes('Privémap bruikbaar: nee'), text);
      assert.match(text, /geen antwoorden naar bezoekers/);
      const check = fromShell(script, '--lang=nl');
      assert.equal(check.status, 1, check.stdout);
      assert.match(check.stdout, /Antwoord aan bezoeker:\s+uit, zolang de privémap niet bruikbaar is/);
      assert.match(check.stdout, /Oplossing: maak buiten de webmap een map/);
    });

    test('with a folder set up as the help text says, the budget and one reply a day hold', async () => {
      const script = saveScript('opgezet', replySteps(token('antwoord')));
      setSettings(script, { MAILS_PER_HOUR: '3' });
      const page = formPage('opgezet', script.url, [['to', 'hidden', SITE], ...contactFields]);
      const send = () => delivered(() => visit(page, { name: 'Opgezet', email: VISITOR, bericht: token('opgezet') }));
      const first = await send();
      assert.equal(first.result.status, 200);
      assertOnlyMail(first.got, { site: 1, visitor: 1 });
      const second = await send();
      assert.equal(second.result.status, 200);
      assertOnlyMail(second.got, { site: 1 });
      const third = await send();
      assert.equal(third.result.status, 202, third.result.text);
      assertOnlyMail(third.got, {});
      assert.ok((await installationText(script)).includes('Privémap bruikbaar: ja'));
    });
  });

  describe('a script whose mail program fails', () => {
    test('keeps the form mail in its spool, and --resend from a shell delivers it once Postfix takes mail again', async () => {
      const script = saveScript('bewaard', [['Text1', typed(SITE)]]);
      const page = formPage('bewaard', script.url, contactFields);
      const marks = mail.marks();
      const queued = token('maildrop');
      const kept = token('spool');
      let whileStopped, whileRefused;
      await mail.halt();
      try {
        // Postfix's sendmail takes mail while Postfix is stopped: nothing fails yet.
        whileStopped = await visit(page, { name: 'Gestopt', email: VISITOR, bericht: queued });
        // It fails when Postfix refuses the web server's user.
        mail.refuseSubmission('www-data');
        whileRefused = await visit(page, { name: 'Geweigerd', email: VISITOR, bericht: kept });
      } finally {
        mail.allowSubmission();
        mail.resume();
      }
      assert.equal(whileStopped.status, 200);
      assert.ok(whileStopped.text.includes(DEFAULT_THANKS));
      assert.equal(whileRefused.status, 202, whileRefused.text);
      assertPage(whileRefused);
      const ref = reference(whileRefused.text);
      const files = spooled(script);
      assert.deepEqual(files.map((f) => [f.name, f.mode]), [[`${ref}.eml`, 0o600]]);
      assert.ok(files[0].text.includes(kept) && files[0].text.includes('Geweigerd'), files[0].text);

      const got = await mail.settle(marks);
      assertOnlyMail(got, { site: 1 });
      assert.ok(formMail(got.site[0], { to: SITE, replyTo: VISITOR, subject: DEFAULT_SUBJECT }).includes(queued));

      const { result: resend, got: resent } = await delivered(() => fromShell(script, '--resend'));
      assert.equal(resend.status, 0, `--resend: ${resend.stdout}${resend.stderr}`);
      assert.ok(resend.stdout.includes(ref), resend.stdout);
      assertOnlyMail(resent, { site: 1 });
      const body = formMail(resent.site[0], { to: SITE, replyTo: VISITOR, subject: DEFAULT_SUBJECT });
      assert.ok(body.includes(kept) && body.includes('Geweigerd'), body);
      assert.deepEqual(spooled(script), []);
    });
  });

  describe('the form the script serves at its own address', () => {
    test('filled in and sent after a few seconds, it is mailed; sent at once, it comes back to be sent once more', async () => {
      const script = saveScript('geserveerd', [['Text1', typed(SITE)]]);
      const person = token('mens');
      const { result, got } = await delivered(() => visitServed(script.url, { name: 'Mens', email: VISITOR, bericht: person }));
      assert.equal(result.status, 200, result.text);
      assert.ok(result.text.includes(DEFAULT_THANKS), result.text);
      assertOnlyMail(got, { site: 1 });
      const body = formMail(got.site[0], { to: SITE, replyTo: VISITOR, subject: DEFAULT_SUBJECT });
      assert.ok(body.includes(person), body);
      assert.doesNotMatch(body, /form_lang|form_time|leeg_laten/);

      const hasty = token('haastig');
      const quick = await delivered(() => visitServed(script.url, { name: 'Haastig', email: VISITOR, bericht: hasty }, { wait: 0, again: 3200 }));
      assert.equal(quick.result.first.status, 400);
      assert.ok(quick.result.first.text.includes('verstuur het nog een keer'), quick.result.first.text);
      assert.equal(quick.result.status, 200, quick.result.text);
      assert.ok(quick.result.text.includes(DEFAULT_THANKS), quick.result.text);
      assertOnlyMail(quick.got, { site: 1 });
      assert.ok(formMail(quick.got.site[0], { to: SITE, replyTo: VISITOR, subject: DEFAULT_SUBJECT }).includes(hasty));
    });

    test('a field put right and sent again within a second comes back to be sent once more; sent then, it is mailed', async () => {
      const script = saveScript('verbeterd', [['Text1', typed(SITE)]]);
      const fixed = token('verbeterd');
      const { result, got } = await delivered(async () => {
        const context = await newContext();
        try {
          const page = await context.newPage();
          await page.goto(script.url);
          const send = async () => (await Promise.all([page.waitForNavigation(), page.click('form button[type="submit"]')]))[0];
          // An address the browser lets through but the script does not, sent at once.
          await page.locator('form [name="email"]').fill('jan@x');
          await page.locator('form [name="bericht"]').fill(fixed);
          const wrong = await send();
          const wrongText = await page.locator('body').innerText();
          // Put right and sent again within a second: still sooner than a person fills in a form.
          await page.locator('form [name="email"]').fill(VISITOR);
          await page.waitForTimeout(300);
          const soon = await send();
          const soonText = await page.locator('body').innerText();
          await page.waitForTimeout(3200);
          const sent = await send();
          return { wrong: wrong.status(), wrongText, soon: soon.status(), soonText, status: sent.status(), text: await page.locator('body').innerText() };
        } finally {
          await context.close();
        }
      });
      assert.equal(result.wrong, 400, result.wrongText);
      assert.match(result.wrongText, /e-mailadres/);
      assert.equal(result.soon, 400, result.soonText);
      assert.ok(result.soonText.includes('verstuur het nog een keer'), result.soonText);
      assert.equal(result.status, 200, result.text);
      assert.ok(result.text.includes(DEFAULT_THANKS), result.text);
      assertOnlyMail(got, { site: 1 });
      assert.ok(formMail(got.site[0], { to: SITE, replyTo: VISITOR, subject: DEFAULT_SUBJECT }).includes(fixed));
    });

    test('a shared link with ?fbclid= shows the form, and what is sent with it is mailed', async () => {
      const script = saveScript('gedeeld', [['Text1', typed(SITE)]]);
      const shared = token('gedeeld');
      const { result, got } = await delivered(() => visitServed(`${script.url}?fbclid=IwAR${unique}xyz&utm_source=facebook`, { email: VISITOR, bericht: shared }));
      assert.match(result.formText, /Contactformulier/);
      assert.equal(result.status, 200, result.text);
      assertOnlyMail(got, { site: 1 });
      assert.ok(got.site[0].text.includes(shared));
    });

    test('a page of another origin sends it with fetch: listed, it reads the JSON; not listed, nothing is sent and the page says why', async () => {
      const listed = saveScript('cors', [['Text1', typed(SITE)]]);
      const origin = `http://localhost:${web.port}`;
      setSettings(listed, { ALLOWED_ORIGINS: perlString(origin) });
      const unlisted = saveScript('cors-niet', [['Text1', typed(SITE)]]);
      const sent = token('fetch');
      const other = web.page('fetch.html', `<!DOCTYPE html><html lang="nl"><head><meta charset="utf-8"><title>Fetch</title></head><body>
<form id="f"><input name="email" value="${esc(VISITOR)}"><textarea name="bericht">${esc(sent)}</textarea></form>
<p id="answer"></p>
<script>
window.send = async (url) => {
  try {
    const r = await fetch(url, { method: 'POST', headers: { Accept: 'application/json' }, body: new FormData(document.getElementById('f')) });
    const json = await r.json();
    document.getElementById('answer').textContent = json.message;
    return { status: r.status, json };
  } catch (e) {
    return { error: String(e) };
  }
};
</script></body></html>`).replace('//127.0.0.1:', '//localhost:');
      const context = await newContext();
      try {
        const p = await context.newPage();
        await p.goto(other);
        const { result, got } = await delivered(() => p.evaluate((u) => window.send(u), listed.url));
        assert.equal(result.status, 200, JSON.stringify(result));
        assert.equal(result.json.ok, true);
        assert.equal(result.json.message, DEFAULT_THANKS);
        assertOnlyMail(got, { site: 1 });
        assert.ok(got.site[0].text.includes(sent));
        // The browser sends a plain post all the same: the script refuses it before anything
        // goes, and lets the page read why.
        const { result: refused, got: none } = await delivered(() => p.evaluate((u) => window.send(u), unlisted.url));
        assert.equal(refused.status, 403, JSON.stringify(refused));
        assert.equal(refused.json.ok, false);
        assertOnlyMail(none, {});
        const said = await p.locator('#answer').innerText();
        assert.ok(said.includes(`zet ${origin} in $ALLOWED_ORIGINS`), said);
      } finally {
        await context.close();
      }
    });

    test('the form copied from the installation page into a page of another origin posts to the script: listed, it is mailed; not listed, the page names the fix', async () => {
      const origin = `http://localhost:${web.port}`;
      for (const [title, listed] of [['kopie', true], ['kopie-niet', false]]) {
        const script = saveScript(title, [['Text1', typed(SITE)]]);
        if (listed) setSettings(script, { ALLOWED_ORIGINS: perlString(origin) });
        const context = await newContext();
        let copied;
        try {
          const p = await context.newPage();
          await p.goto(`${script.url}?install`);
          copied = await p.locator('pre').innerText();
        } finally {
          await context.close();
        }
        assert.match(copied, new RegExp(`^<form [^>]*action="${script.url.replace(/[.?]/g, '\\$&')}"`));
        const elsewhere = web.page(`${title}.html`, `<!DOCTYPE html><html lang="nl"><head><meta charset="utf-8"><title>Elders</title></head><body>${copied}</body></html>`)
          .replace('//127.0.0.1:', '//localhost:');
        const sent = token(title);
        const { result, got } = await delivered(() => visitServed(elsewhere, { email: VISITOR, bericht: sent }, { wait: 0 }));
        assert.equal(result.url, script.url, 'the copy posts to the script, not to the page\'s own server');
        if (listed) {
          assert.equal(result.status, 200, result.text);
          assertOnlyMail(got, { site: 1 });
          assert.ok(got.site[0].text.includes(sent));
        } else {
          assert.equal(result.status, 403, result.text);
          assert.ok(result.text.includes(`zet ${origin} in $ALLOWED_ORIGINS`), result.text);
          assertOnlyMail(got, {});
        }
      }
    });

    test('it fits a phone and a desktop: fields as wide as the form, no sideways scrolling, a visible focus, marked errors; so does its copy in a page without styles', async () => {
      const script = saveScript('telefoon', [['Text1', typed(SITE)]]);
      const look = () => {
        const form = document.querySelector('form');
        const fields = [...form.querySelectorAll('input:not([type=hidden]):not([tabindex="-1"]), textarea, select')];
        const email = form.querySelector('[name=email]');
        const name = form.querySelector('[name=name]');
        email.focus();
        const focus = getComputedStyle(email);
        return {
          scroll: document.documentElement.scrollWidth,
          form: form.getBoundingClientRect().width,
          fields: fields.map((f) => [f.name, f.getBoundingClientRect().width]),
          outline: focus.outlineStyle === 'none' ? 0 : parseFloat(focus.outlineWidth),
          marked: email.getAttribute('aria-invalid') === 'true' && getComputedStyle(email).borderTopColor !== getComputedStyle(name).borderTopColor,
        };
      };
      for (const width of [390, 1280]) {
        const context = await newContext({ viewport: { width, height: 800 } });
        try {
          const p = await context.newPage();
          await p.goto(script.url);
          const served = await p.evaluate(look);
          assert.ok(served.scroll <= width, `${width} px: ${served.scroll} px wide`);
          for (const [n, w] of served.fields) assert.ok(Math.abs(w - served.form) < 1, `${width} px: ${n} is ${w} px in a form of ${served.form} px`);
          assert.ok(served.outline >= 2, `${width} px: the focused field shows an outline of ${served.outline} px`);
          // An address the browser lets through but the script does not, sent after the
          // seconds a person takes: the form again.
          await p.locator('form [name="email"]').fill('jan@x');
          await p.locator('form [name="bericht"]').fill('x');
          await p.waitForTimeout(3200);
          await Promise.all([p.waitForNavigation(), p.click('form button[type="submit"]')]);
          assert.ok((await p.evaluate(look)).marked, `${width} px: the wrong field is marked`);
          await p.goto(`${script.url}?install`);
          const copied = await p.locator('pre').innerText();
          await p.setContent(`<!DOCTYPE html><html><head><meta name="viewport" content="width=device-width, initial-scale=1"></head><body>${copied}</body></html>`);
          const bare = await p.evaluate(look);
          assert.ok(bare.scroll <= width, `${width} px, the copy in a page without styles: ${bare.scroll} px wide`);
        } finally {
          await context.close();
        }
      }
    });

    test('with $THANKS_URL set, the visitor lands on the author\'s own page', async () => {
      const own = web.page('bedankt.html', '<!DOCTYPE html><html lang="nl"><head><meta charset="utf-8"><title>Bedankt</title></head><body><p>Onze eigen bedankpagina</p></body></html>');
      const script = saveScript('eigenpagina', [['Text1', typed(SITE)]]);
      setSettings(script, { THANKS_URL: perlString(new URL(own).pathname) });
      const { result, got } = await delivered(() => visitServed(script.url, { email: VISITOR, bericht: token('eigen') }));
      assert.equal(result.url, own);
      assert.ok(result.text.includes('Onze eigen bedankpagina'), result.text);
      assertOnlyMail(got, { site: 1 });
    });

    test('in a browser that asks for English, the pages are English', async () => {
      const script = saveScript('engels', [['Text1', typed(SITE)]]);
      const { result, got } = await delivered(() => visitServed(script.url, { email: VISITOR, bericht: token('english') }, { locale: 'en-US' }));
      assert.equal(result.formLang, 'en');
      assert.match(result.formText, /Contact form/);
      assert.equal(result.lang, 'en');
      assert.match(result.text, /Back to the home page/);
      assertOnlyMail(got, { site: 1 });
      // An address the browser lets through but the script does not: the form again, in English.
      const bad = await visitServed(script.url, { email: 'jan@x', bericht: 'x' }, { locale: 'en-US' });
      assert.equal(bad.status, 400);
      assert.match(bad.text, /The e-mail address is not valid/);
    });
  });

  test('installed as the help text says, the check says all is well, run by the web server\'s user and by root', () => {
    // The script root's with mode 0755, the private folder made with the help's own command.
    const dir = join(dirname(programDir), 'lib', 'vantrel-controle');
    mkdirSync(dirname(dir), { recursive: true, mode: 0o755 });
    execFileSync('install', ['-d', '-o', 'www-data', '-m', '0700', dir]);
    const script = saveScript('controle', [['Text1', typed(SITE)]], { privateDir: dir });
    assert.equal(statSync(script.file).uid, 0);
    for (const user of ['www-data', 'root']) {
      const check = shellAs(user, script);
      assert.equal(check.status, 0, `as ${user}: ${check.stdout}${check.stderr}`);
      assert.match(check.stdout, /\nAll is well\.\n$/, `as ${user}`);
      assert.doesNotMatch(check.stdout, /FAULT/, `as ${user}: ${check.stdout}`);
    }
  });

  test('copies uploaded with Windows line ends or without execute bits fail as on a real server, and the check names the cause', async () => {
    const saved = saveScript('upload', [['Text1', typed(SITE)]]);
    for (const [name, spoil, cause] of [
      ['crlf', (file) => writeFileSync(file, readFileSync(file, 'latin1').replace(/\n/g, '\r\n'), 'latin1'), /Windows-regeleinden \(CR LF\)/],
      ['noexec', (file) => chmodSync(file, 0o644), /het script is niet uitvoerbaar.*chmod 755/],
    ]) {
      const copy = join(programDir, `${name}.cgi`);
      copyFileSync(saved.path, copy);
      chmodSync(copy, 0o755);
      const installed = web.install(copy);
      spoil(installed.file);
      const response = await fetch(installed.url);
      assert.ok(response.status >= 400, `${name}: HTTP ${response.status}`);
      assert.doesNotMatch(await response.text(), /<form method="post"/, `${name}: no form served`);
      const check = fromShell({ ...saved, ...installed }, '--lang=nl');
      assert.equal(check.status, 1, `${name}: ${check.stdout}${check.stderr}`);
      assert.match(check.stdout, cause, `${name}: ${check.stdout}`);
    }
  });

  test('the installation page shows the status and the form to copy, as a page and as JSON; the public form shows neither', async () => {
    const closed = join(dirname(programDir), 'dicht'); // root's: the web server's user cannot make a folder in it
    mkdirSync(closed, { recursive: true, mode: 0o755 });
    const good = saveScript('installatie', [['Text1', typed(SITE)]]);
    const broken = saveScript('kapot', [['Text1', typed(SITE)], ['Text7', '/nonexistent/sendmail']], { privateDir: join(closed, 'privé') });
    for (const [script, usable, reason] of [[good, 'ja', ''], [broken, 'nee', 'cannot_create']]) {
      const context = await newContext();
      try {
        const p = await context.newPage();
        const response = await p.goto(`${script.url}?install`);
        assert.equal(response.status(), 200);
        assertPage({ contentType: response.headers()['content-type'], body: await response.text() });
        const text = await p.locator('body').innerText();
        assert.ok(text.includes(`Mailprogramma bruikbaar: ${usable}`), text);
        assert.ok(text.includes(`Privémap bruikbaar: ${usable}`), text);
        assert.ok(text.includes(`Privémap: ${script.privateDir}`), text);
        assert.ok(text.includes('Gebruiker van het script: www-data'), text);
        assert.match(await p.locator('pre').innerText(), new RegExp(`^<form [^>]*action="${script.url.replace(/[.?]/g, '\\$&')}"`));
        assert.ok(!text.includes(SITE) && !text.includes(sendmailPath()) && !text.includes('/nonexistent'), 'no address and no mail program');

        const publicPage = await p.goto(`${script.url}?fbclid=1`);
        const html = await publicPage.text();
        assert.match(html, /<form method="post"/);
        for (const secret of ['Mailprogramma', 'Privémap', '<pre>', script.privateDir, sendmailPath(), SITE, 'www-data'])
          assert.ok(!html.includes(secret), `the public form shows ${secret}`);
      } finally {
        await context.close();
      }
      const status = await (await fetch(`${script.url}?install`, { headers: { Accept: 'application/json' } })).json();
      assert.deepEqual(status, {
        script: 'vantrel-mailer',
        version: status.version,
        mail_program: usable === 'ja',
        private_folder: usable === 'ja',
        private_folder_reason: reason,
        private_folder_path: script.privateDir,
        user: 'www-data',
        replies: false,
      });
      assert.match(status.version, /^\d+\.\d+/);
    }
  });
}));
