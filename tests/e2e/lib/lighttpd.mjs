// lighttpd from Debian with mod_cgi on a loopback port of its own, serving a document
// root for the form pages and a cgi-bin that is the program folder the Save writes into.
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync, chownSync, readFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { until } from './postfix.mjs';

function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

const uidOf = (name) => Number(execFileSync('id', ['-u', name], { encoding: 'utf8' }).trim());
const gidOf = (name) => Number(execFileSync('id', ['-g', name], { encoding: 'utf8' }).trim());

export class WebServer {
  constructor(workDir, cgiDir) {
    this.workDir = workDir;
    this.docRoot = join(workDir, 'www');
    this.cgiDir = cgiDir;
    this.logDir = join(workDir, 'weblog');
    this.proc = null;
  }

  async start() {
    mkdirSync(this.docRoot, { recursive: true, mode: 0o755 });
    mkdirSync(this.logDir, { recursive: true, mode: 0o755 });
    chownSync(this.logDir, uidOf('www-data'), gidOf('www-data'));
    let lastError;
    // A port found free can be taken before lighttpd binds it; try a few.
    for (let attempt = 0; attempt < 5; attempt++) {
      this.port = await freePort();
      const conf = join(this.workDir, 'lighttpd.conf');
      writeFileSync(
        conf,
        `server.modules = ("mod_alias", "mod_cgi", "mod_setenv", "mod_accesslog")
server.bind = "127.0.0.1"
server.port = ${this.port}
server.username = "www-data"
server.groupname = "www-data"
server.document-root = "${this.docRoot}"
server.errorlog = "${this.logDir}/error.log"
accesslog.filename = "${this.logDir}/access.log"
index-file.names = ("index.html")
mimetype.assign = (".html" => "text/html; charset=utf-8")
alias.url = ("/cgi-bin/" => "${this.cgiDir}/")
$HTTP["url"] =~ "^/cgi-bin/" {
  cgi.assign = (".cgi" => "")
}
# mod_cgi hands a script no PATH of its own.
setenv.add-environment = ("PATH" => "/usr/local/bin:/usr/bin:/bin")
`,
      );
      execFileSync('lighttpd', ['-tt', '-f', conf], { stdio: 'pipe' });
      this.proc = spawn('lighttpd', ['-D', '-f', conf], { stdio: ['ignore', 'pipe', 'pipe'] });
      const proc = this.proc;
      // Should the run end without its after hook, the server still goes with it.
      process.once('exit', () => proc.exitCode === null && proc.kill('SIGTERM'));
      let exited = false;
      let stderr = '';
      this.proc.stderr.on('data', (d) => (stderr += d));
      this.proc.once('exit', () => (exited = true));
      try {
        await until('lighttpd to answer', async () => {
          if (exited) throw new Error(`lighttpd exited: ${stderr}${this.errorLog()}`);
          try {
            await fetch(this.url('/'), { signal: AbortSignal.timeout(1000) });
            return true;
          } catch {
            return false;
          }
        }, 10000);
        return;
      } catch (e) {
        lastError = e;
        await this.stop();
      }
    }
    throw lastError;
  }

  url(path) {
    return `http://127.0.0.1:${this.port}${path}`;
  }

  page(name, html) {
    writeFileSync(join(this.docRoot, name), html, { mode: 0o644 });
    return this.url(`/${name}`);
  }

  errorLog() {
    const f = join(this.logDir, 'error.log');
    return existsSync(f) ? readFileSync(f, 'utf8') : '';
  }

  async stop() {
    const proc = this.proc;
    this.proc = null;
    if (!proc || proc.exitCode !== null || proc.signalCode !== null) return;
    const gone = new Promise((r) => proc.once('exit', r));
    proc.kill('SIGTERM');
    await gone;
  }
}
