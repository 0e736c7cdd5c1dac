// Postfix from Debian, set up for local delivery only and driven by the tests.
// Everything that is not one of our local mailboxes is refused by the error transport,
// and smtpd listens on loopback only, so nothing can leave the machine.
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, readFileSync, openSync, readSync, closeSync, statSync, writeFileSync, chmodSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { splitMbox, parseMessage, escapeRegExp } from './mail.mjs';

export const DOMAIN = 'localhost.localdomain';
export const USERS = { site: 'vantrel-site', sales: 'vantrel-sales', visitor: 'vantrel-visitor' };
export const address = (user) => `${user}@${DOMAIN}`;

const MAIN_CF = '/etc/postfix/main.cf';
const MAILNAME = '/etc/mailname';

// The log stays at one place under /var: a setting left behind by a run that was killed
// must never point Postfix at a folder that is gone.
const LOG_FILE = '/var/log/vantrel-e2e-mail.log';

// Every call has a time limit, so a wedged mail system fails the run instead of hanging it.
function run(cmd, args, opts = {}) {
  return execFileSync(cmd, args, { encoding: 'utf8', stdio: ['pipe', 'pipe', 'pipe'], timeout: 60000, ...opts });
}
const status = (cmd, args) => spawnSync(cmd, args, { stdio: 'ignore', timeout: 60000 }).status;

const until = async (what, check, timeoutMs = 20000) => {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
};
export { until };

export class Mailbox {
  constructor(user) {
    this.user = user;
    this.path = `/var/mail/${user}`;
  }
  size() {
    return existsSync(this.path) ? statSync(this.path).size : 0;
  }
  // Messages appended since a size returned by size().
  since(offset) {
    const size = this.size();
    if (size <= offset) return [];
    const buf = Buffer.alloc(size - offset);
    const fd = openSync(this.path, 'r');
    try {
      readSync(fd, buf, 0, buf.length, offset);
    } finally {
      closeSync(fd);
    }
    return splitMbox(buf).map(parseMessage);
  }
}

export class MailServer {
  constructor(workDir) {
    this.workDir = workDir;
    this.logFile = LOG_FILE;
    this.backup = join(workDir, 'main.cf.orig');
    this.mailname = undefined; // /etc/mailname as found: its text, or null when there was none
    this.startedByUs = false;
    this.boxes = Object.fromEntries(Object.entries(USERS).map(([k, u]) => [k, new Mailbox(u)]));
    // Mail sent without an envelope sender of its own bounces to the web server's user.
    this.boxes.bounces = new Mailbox('www-data');
  }

  start() {
    for (const user of Object.values(USERS)) {
      if (status('getent', ['passwd', user]) !== 0)
        run('useradd', ['--system', '--no-create-home', '--home-dir', '/nonexistent', '--shell', '/usr/sbin/nologin', user]);
    }
    copyFileSync(MAIN_CF, this.backup);
    this.mailname = existsSync(MAILNAME) ? readFileSync(MAILNAME) : null;
    writeFileSync(MAILNAME, 'localhost\n');
    writeFileSync(this.logFile, '');
    chmodSync(this.logFile, 0o644);
    const settings = {
      myhostname: 'localhost',
      mydomain: DOMAIN,
      myorigin: 'localhost',
      mydestination: `localhost, ${DOMAIN}`,
      inet_interfaces: 'loopback-only',
      inet_protocols: 'ipv4',
      mynetworks: '127.0.0.0/8',
      relayhost: '',
      default_transport: 'error:this test mail server delivers locally only',
      relay_transport: 'error:this test mail server delivers locally only',
      relay_domains: '',
      local_transport: 'local:$myhostname',
      maillog_file: this.logFile,
      alias_maps: 'hash:/etc/aliases',
      alias_database: 'hash:/etc/aliases',
    };
    run('postconf', ['-e', ...Object.entries(settings).map(([k, v]) => `${k}=${v}`)]);
    if (!existsSync('/etc/aliases')) writeFileSync('/etc/aliases', 'postmaster: root\n');
    run('newaliases', []);
    // What the init script would do without systemd: the chroot's copies of system files.
    run('/usr/lib/postfix/configure-instance.sh', ['-']);
    if (status('postfix', ['status']) === 0) {
      run('postfix', ['reload']);
    } else {
      run('postfix', ['start']);
      this.startedByUs = true;
    }
  }

  stop() {
    if (this.startedByUs) status('postfix', ['stop']);
    if (existsSync(this.backup)) {
      copyFileSync(this.backup, MAIN_CF);
      if (!this.startedByUs) status('postfix', ['reload']);
    }
    if (this.mailname) writeFileSync(MAILNAME, this.mailname);
    else if (this.mailname === null) rmSync(MAILNAME, { force: true });
  }

  // Stops the mail system as an administrator would. Postfix's sendmail still takes mail
  // then: it leaves it in the maildrop folder for when Postfix runs again.
  async halt() {
    run('postfix', ['stop']);
    await until('Postfix to stop', () => status('postfix', ['status']) !== 0);
  }

  resume() {
    if (status('postfix', ['status']) !== 0) run('postfix', ['start']);
  }

  // Postfix's own setting for who may hand it mail: its sendmail then refuses `user` and
  // exits non-zero, whether the mail system runs or not.
  refuseSubmission(user) {
    run('postconf', ['-e', `authorized_submit_users = !${user}, static:all`]);
  }

  allowSubmission() {
    run('postconf', ['-X', 'authorized_submit_users']);
  }

  // The envelope sender Postfix logged for the message with this Message-ID.
  envelopeSender(messageId) {
    const log = this.log();
    const id = new RegExp(`: ([0-9A-F]+): message-id=${escapeRegExp(messageId)}$`, 'm').exec(log)?.[1];
    if (!id) return undefined;
    return new RegExp(`: ${id}: from=<([^>]*)>`).exec(log)?.[1];
  }

  log() {
    return existsSync(this.logFile) ? readFileSync(this.logFile, 'utf8') : '';
  }

  marks() {
    return Object.fromEntries(Object.entries(this.boxes).map(([k, b]) => [k, b.size()]));
  }

  queueEmpty() {
    return run('postqueue', ['-j']).trim() === '';
  }

  // Waits until everything handed to Postfix before this call has been delivered or
  // bounced: a barrier mail of our own must arrive, then the queue must be empty.
  // Returns the messages each mailbox received since `marks`, the barrier left out.
  async settle(marks) {
    const token = `barrier-${process.pid}-${Date.now()}-${Math.random().toString(36).slice(2)}`;
    run('/usr/sbin/sendmail', ['-t', '-oi'], {
      input: `To: ${address(USERS.site)}\nFrom: root@localhost\nSubject: ${token}\n\n${token}\n`,
    });
    const site = this.boxes.site;
    await until(`the barrier mail ${token}`, () => site.since(marks.site).some((m) => m.header('Subject') === token));
    await until('an empty mail queue', () => this.queueEmpty());
    const got = {};
    for (const [k, b] of Object.entries(this.boxes)) got[k] = b.since(marks[k]).filter((m) => m.header('Subject') !== token);
    return got;
  }
}
