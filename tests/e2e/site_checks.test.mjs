// Verify and the test message from the command line, on a site of the test's own: Apache
// serving the upload folder as www-data (CGI by AddHandler, as hosting panels set it up) and
// Postfix delivering the test message to a local mailbox.
// Until the form mailer answers ?install itself, its installation page is the stand-in
// install_page_standin.cgi; the test message and the broken script are the real saved script.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, chownSync, copyFileSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { MailServer, USERS, address } from './lib/postfix.mjs';
import { ApacheAddHandler, webUser } from './lib/web.mjs';

const VANTREL = process.env.E2E_VANTREL;
const SAVE = process.env.E2E_SAVE;
const TEMPLATES = process.env.E2E_TEMPLATES;
const SET_SETTINGS = process.env.E2E_SET_SETTINGS;
const SITE = address(USERS.site);
const VISITOR = address(USERS.visitor);

// A folder below the served one where the server may not run scripts.
class ApacheWithStaticFolder extends ApacheAddHandler {
  cgiConfig() {
    return `${super.cgiConfig()}
<Directory "${this.docRoot}/static">
  Options -ExecCGI
</Directory>`;
  }
}

let work, programDir, web, mail;

before(async () => {
  assert.ok(VANTREL && SAVE && TEMPLATES && SET_SETTINGS, 'E2E_VANTREL, E2E_SAVE, E2E_TEMPLATES and E2E_SET_SETTINGS come from ctest');
  process.umask(0o022);
  work = mkdtempSync('/tmp/vantrel-site-');
  chmodSync(work, 0o755);
  programDir = join(work, 'program');
  mkdirSync(programDir, { mode: 0o755 });
  for (const f of process.env.VANTREL_DATA_FILES.split(' ')) copyFileSync(join(TEMPLATES, f), join(programDir, f));
  web = new ApacheWithStaticFolder(work, programDir);
  await web.start();
  mail = new MailServer(work);
  mail.start();
});

after(async () => {
  await web?.stop();
  mail?.stop();
  if (work && !process.env.E2E_KEEP) rmSync(work, { recursive: true, force: true });
});

function vantrel(...args) {
  const r = spawnSync(VANTREL, args, { encoding: 'utf8', env: { ...process.env, LANG: 'C.UTF-8' }, timeout: 60000 });
  return { status: r.status, out: r.stdout + r.stderr };
}

const sendmailPath = () => execFileSync('postconf', ['-h', 'sendmail_path'], { encoding: 'utf8' }).trim();

// The stand-in installation page in the served folder, judging the folder given.
function standIn(relativePath, privateDir) {
  const text = readFileSync(new URL('./install_page_standin.cgi', import.meta.url), 'utf8')
    .replace('@PRIVATE_DIR@', privateDir)
    .replace('@MAIL_PROGRAM@', sendmailPath());
  const file = join(web.docRoot, relativePath);
  writeFileSync(file, text, { mode: 0o755 });
  chmodSync(file, 0o755);
  return web.url(`/${relativePath}`);
}

// A script saved through the main window, with a private folder the web server's user owns,
// copied into the served folder; `edit` may change its text on the way.
function savedScript(title, edit = (text) => text) {
  const privateDir = join(work, `private-${title}`);
  mkdirSync(privateDir, { mode: 0o700 });
  const { uid, gid } = webUser();
  chownSync(privateDir, uid, gid);
  const saved = spawnSync(SAVE, [programDir, `Text7=${sendmailPath()}`, `Text1=${SITE.replace('@', '\\@')}`, `Text9=${title}`], {
    encoding: 'utf8',
    env: { ...process.env, QT_QPA_PLATFORM: 'offscreen' },
  });
  assert.equal(saved.status, 0, saved.stderr);
  const path = saved.stdout.trim();
  const set = spawnSync('perl', [SET_SETTINGS, path, `PRIVATE_DIR='${privateDir}'`], { encoding: 'utf8' });
  assert.equal(set.status, 0, set.stderr);
  writeFileSync(path, edit(readFileSync(path, 'utf8')));
  return web.install(path).url;
}

test('on a fresh site the private folder is not usable, with its fix; after the fix all is yes', () => {
  const parent = join(work, 'private');
  mkdirSync(parent, { mode: 0o755 }); // root's: the web server's user cannot make the folder here
  const privateDir = join(parent, 'form');
  const url = standIn('form.cgi', privateDir);

  const fresh = vantrel('--verify', url);
  assert.equal(fresh.status, 3, fresh.out);
  assert.match(fresh.out, /^The script answers \(version 1\.1\): yes$/m);
  assert.match(fresh.out, /^Mail program usable: yes$/m);
  assert.match(fresh.out, /^Private folder usable: no$/m);
  assert.match(fresh.out, /\$PRIVATE_DIR/);
  const fix = fresh.out.split('\n').map((l) => l.trim()).find((l) => l.startsWith('install -d'));
  assert.equal(fix, `install -d -o www-data -m 0700 ${privateDir}`);
  assert.match(vantrel('--verify', url, '--language', 'nl').out, /^Privémap bruikbaar: nee$/m);

  execFileSync('sh', ['-c', fix]); // as the author runs it on the server
  const fixed = vantrel('--verify', url);
  assert.equal(fixed.status, 0, fixed.out);
  assert.doesNotMatch(fixed.out, /: no$/m);
  assert.match(fixed.out, /^Replies to visitors: yes$/m);
  assert.match(fixed.out, /All is well: the script works at /);
});

test('the test message goes through the served form and arrives', async () => {
  const url = savedScript('testbericht');
  const marks = mail.marks();
  const sent = vantrel('--test-message', url, '--email', VISITOR);
  assert.equal(sent.status, 0, sent.out);
  assert.match(sent.out, /^The test message was accepted/);
  const got = await mail.settle(marks);
  assert.equal(got.site.length, 1, 'one mail to the site');
  const body = got.site[0].text.replace(/\s+/g, ' ');
  assert.ok(body.includes(`TEST: Vantrel sent this message to see that the form at ${url} works`), body);
  assert.equal(got.visitor.length, 0, 'no reply: the script has none set');
});

test('each common failure is explained, and exits 1', () => {
  const broken = savedScript('kapot', (text) => text.replace(/^#!\S+/, '#!/usr/bin/perl-nowhere'));
  mkdirSync(join(web.docRoot, 'static'), { mode: 0o755 });
  const cases = [
    ['a wrong Perl path: 500', broken, 'verify', /500 Internal Server Error[\s\S]*path of Perl on its first line[\s\S]*perl kapot\.cgi/],
    ['a wrong Perl path, in Dutch', broken, 'verify', /kon het script .* niet starten[\s\S]*perl kapot\.cgi/, '--language', 'nl'],
    ['a wrong address: 404', web.url('/nergens.cgi'), 'verify', /Nothing is at .* the address or the folder is wrong/],
    ['a folder that may not run scripts: 403', standIn('static/form.cgi', join(work, 'p403')), 'verify', /403 Forbidden.*scripts may not run in that folder/],
    ['a page that is not the script', web.page('index.html', '<!DOCTYPE html><p>Welkom</p>'), 'verify', /Something other than the script is at/],
    ['JSON of another program', web.page('status.json', '{"script":"other","version":"2"}'), 'verify', /Something other than the script is at/],
    ['no server there', 'http://127.0.0.1:9/form.cgi', 'verify', /cannot be reached: .*See that the address is right/],
    ['a test message to a page that is not the script', web.url('/index.html'), 'test-message', /No form of the script is at/],
  ];
  for (const [what, url, command, explanation, ...more] of cases) {
    const args = command === 'verify' ? ['--verify', url] : ['--test-message', url, '--email', VISITOR];
    const r = vantrel(...args, ...more);
    assert.equal(r.status, 1, `${what}: ${r.out}`);
    assert.match(r.out, explanation, what);
  }
});
