// The web servers a form page and the saved script are served by, each an instance of the
// test's own on a free loopback port: lighttpd with mod_cgi, and Debian's Apache 2.4 with
// mod_cgid in the two ways hosts set it up (a ScriptAlias folder, or a served folder with
// AddHandler). CGI runs as www-data, as on a host.
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync, chownSync, readFileSync, existsSync, copyFileSync, chmodSync } from 'node:fs';
import { createServer } from 'node:net';
import { basename, join } from 'node:path';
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
export const webUser = () => ({ uid: uidOf('www-data'), gid: gidOf('www-data') });

// What the servers share: a work folder, a document root for the form pages, the program
// folder the Save writes into, and a log folder the server's user may write.
class WebServer {
  constructor(workDir, programDir) {
    this.workDir = workDir;
    this.docRoot = join(workDir, 'www');
    this.programDir = programDir;
    this.logDir = join(workDir, 'weblog');
    this.proc = null;
    this.name = this.constructor.label;
  }

  // [command, args to check the config, args to run it in the foreground]
  command() {
    throw new Error('a web server names its command');
  }

  async start() {
    mkdirSync(this.docRoot, { recursive: true, mode: 0o755 });
    mkdirSync(this.logDir, { recursive: true, mode: 0o755 });
    const { uid, gid } = webUser();
    chownSync(this.logDir, uid, gid);
    let lastError;
    // A port found free can be taken before the server binds it; try a few.
    for (let attempt = 0; attempt < 5; attempt++) {
      this.port = await freePort();
      const [cmd, checkArgs, runArgs] = this.command(this.port);
      execFileSync(cmd, checkArgs, { stdio: 'pipe' });
      const proc = spawn(cmd, runArgs, { stdio: ['ignore', 'pipe', 'pipe'] });
      this.proc = proc;
      // Should the run end without its after hook, the server still goes with it.
      process.once('exit', () => proc.exitCode === null && proc.kill('SIGTERM'));
      let exited = false;
      let stderr = '';
      proc.stderr.on('data', (d) => (stderr += d));
      proc.once('exit', () => (exited = true));
      try {
        await until(`${this.name} to answer`, async () => {
          if (exited) throw new Error(`${this.name} exited: ${stderr}${this.errorLog()}`);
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

  // Where a script saved into the program folder is run from: { url, file }. Call again
  // after editing it.
  install(scriptPath) {
    return { url: this.url(`/cgi-bin/${encodeURIComponent(basename(scriptPath))}`), file: scriptPath };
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

export class Lighttpd extends WebServer {
  static label = 'lighttpd';

  command(port) {
    const conf = join(this.workDir, 'lighttpd.conf');
    writeFileSync(
      conf,
      `server.modules = ("mod_alias", "mod_cgi", "mod_setenv", "mod_accesslog")
server.bind = "127.0.0.1"
server.port = ${port}
server.username = "www-data"
server.groupname = "www-data"
server.document-root = "${this.docRoot}"
server.errorlog = "${this.logDir}/error.log"
accesslog.filename = "${this.logDir}/access.log"
index-file.names = ("index.html")
mimetype.assign = (".html" => "text/html; charset=utf-8")
alias.url = ("/cgi-bin/" => "${this.programDir}/")
$HTTP["url"] =~ "^/cgi-bin/" {
  cgi.assign = (".cgi" => "")
}
# mod_cgi hands a script no PATH of its own.
setenv.add-environment = ("PATH" => "/usr/local/bin:/usr/bin:/bin")
`,
    );
    return ['lighttpd', ['-tt', '-f', conf], ['-D', '-f', conf]];
  }
}

// Apache from Debian with a config of the test's own (none of /etc/apache2 is read).
// mod_cgid passes the body and the answer through one socket: a script that ends with part of
// the body unread has it reset, and the page it printed is lost.
class Apache extends WebServer {
  // The lines that make scripts run: differ between the two set-ups.
  cgiConfig() {
    return '';
  }

  command(port) {
    const runDir = join(this.workDir, 'apache-run');
    mkdirSync(runDir, { recursive: true, mode: 0o755 });
    const conf = join(this.workDir, 'apache.conf');
    const modules = ['mpm_event', 'authz_core', 'alias', 'mime', 'cgid', 'dir'];
    writeFileSync(
      conf,
      `ServerRoot "${runDir}"
ServerName 127.0.0.1
Listen 127.0.0.1:${port}
${modules.map((m) => `LoadModule ${m}_module /usr/lib/apache2/modules/mod_${m}.so`).join('\n')}
User www-data
Group www-data
PidFile "${runDir}/apache.pid"
DefaultRuntimeDir "${runDir}"
ScriptSock "${runDir}/cgid.sock"
ErrorLog "${this.logDir}/error.log"
LogLevel warn
TypesConfig /etc/mime.types
AddDefaultCharset utf-8
DocumentRoot "${this.docRoot}"
DirectoryIndex index.html
<Directory />
  AllowOverride None
  Require all denied
</Directory>
<Directory "${this.docRoot}">
  Require all granted
</Directory>
${this.cgiConfig()}
`,
    );
    return ['apache2', ['-t', '-f', conf], ['-f', conf, '-DFOREGROUND']];
  }
}

// The host's cgi-bin: a folder outside the document root where everything runs as CGI.
export class ApacheScriptAlias extends Apache {
  static label = 'Apache, ScriptAlias';

  cgiConfig() {
    return `ScriptAlias /cgi-bin/ "${this.programDir}/"
<Directory "${this.programDir}">
  Require all granted
</Directory>`;
  }
}

// The hosting panels' way: the author uploads the script next to the pages, and the served
// folder runs files ending in .cgi.
export class ApacheAddHandler extends Apache {
  static label = 'Apache, AddHandler';

  cgiConfig() {
    return `<Directory "${this.docRoot}">
  Options +ExecCGI
  AddHandler cgi-script .cgi
</Directory>`;
  }

  install(scriptPath) {
    const name = basename(scriptPath);
    const target = join(this.docRoot, name);
    copyFileSync(scriptPath, target);
    chmodSync(target, 0o755);
    return { url: this.url(`/${encodeURIComponent(name)}`), file: target };
  }
}

export const SETUPS = [Lighttpd, ApacheScriptAlias, ApacheAddHandler];
