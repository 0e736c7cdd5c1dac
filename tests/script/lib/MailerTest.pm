package MailerTest;
# Helpers for the form-mailer tests: scripts come from the program's own Save (gen_script),
# run as CGI processes under the real perl, with the mail program replaced by a recorder.
use strict;
use warnings;
use Exporter 'import';
use File::Temp qw(tempdir);
use File::Copy qw(copy);
use Encode qw(decode);
use MIME::QuotedPrint ();
use MIME::Base64 ();

our @EXPORT = qw(data_dir generate run_cgi post_form urlencode multipart mails clear_mails
                 fail_mail_with parse_mail slurp spew page_of capture_program set_setting private_dir_of folder_key
                 run_shell run_shell_as spooled forget_budget settings_table);

my $WORK = tempdir('mailer-test-XXXXXX', TMPDIR => 1, CLEANUP => 1);
my $CAPTURE_DIR = "$WORK/captured";
mkdir $CAPTURE_DIR or die "mkdir $CAPTURE_DIR: $!";
my $TEMPLATES = "$WORK/program";
my $counter = 0;

sub data_dir {
    my $dir = $ENV{VANTREL_DATA_DIR} or die "VANTREL_DATA_DIR is not set\n";
    return $dir;
}

sub slurp {
    my ($path) = @_;
    open my $fh, '<:raw', $path or die "$path: $!";
    local $/;
    return scalar <$fh>;
}

sub spew {
    my ($path, $text) = @_;
    open my $fh, '>:raw', $path or die "$path: $!";
    print {$fh} $text;
    close $fh or die "$path: $!";
}

# A stand-in for sendmail: keeps its arguments and standard input per call and exits with
# the status found in exit-code (0 when absent; KILL: it is killed).
sub capture_program {
    my $path = "$WORK/capture-mail";
    return $path if -x $path;
    spew($path, <<"PERL");
#!/usr/bin/perl
use strict;
use warnings;
use Fcntl qw(O_WRONLY O_CREAT O_EXCL);
my \$dir = '$CAPTURE_DIR';
binmode STDIN;
my \$message = do { local \$/; <STDIN> };
# Calls may come at the same time: each takes the first free number.
my (\$n, \$out) = (1);
\$n++ until sysopen \$out, "\$dir/\$n.msg", O_WRONLY | O_CREAT | O_EXCL;
binmode \$out;
open my \$args, '>:raw', "\$dir/\$n.args" or die \$!;
print {\$args} join("\\0", \@ARGV);
close \$args;
print {\$out} \$message;
close \$out;
my \$code = 0;
if (open my \$fh, '<', "\$dir/exit-code") { \$code = <\$fh>; chomp \$code; }
kill 'KILL', \$\$ if \$code eq 'KILL';
exit \$code;
PERL
    chmod 0755, $path or die $!;
    return $path;
}

sub fail_mail_with {
    my ($code) = @_;
    if (defined $code) { spew("$CAPTURE_DIR/exit-code", "$code\n") }
    else { unlink "$CAPTURE_DIR/exit-code" }
}

sub clear_mails {
    opendir my $dh, $CAPTURE_DIR or die $!;
    unlink map { "$CAPTURE_DIR/$_" } grep { /\.(?:msg|args)\z/ } readdir $dh;
}

# The calls made to the mail program since the last clear_mails, in order.
sub mails {
    my @calls;
    for (my $n = 1; -e "$CAPTURE_DIR/$n.msg"; $n++) {
        push @calls, { args => [split /\0/, slurp("$CAPTURE_DIR/$n.args"), -1],
                       raw => slurp("$CAPTURE_DIR/$n.msg") };
    }
    return @calls;
}

# Changes settings kept by hand in a saved script (NAME => Perl source), through the one tool
# that every test uses for it.
sub set_setting {
    my ($script, %settings) = @_;
    my $tool = ($ENV{VANTREL_SET_SETTINGS} or die "VANTREL_SET_SETTINGS is not set\n");
    system($^X, $tool, $script, map { "$_=$settings{$_}" } sort keys %settings) == 0
        or die "$tool failed for $script\n";
    chmod 0755, $script or die $!;
}

# The program's table of settings, as the program itself lists it: one hash per setting
# (key, variable, place, kind, dutch, english, least, most).
sub settings_table {
    my $gen = $ENV{VANTREL_GEN_SCRIPT} or die "VANTREL_GEN_SCRIPT is not set\n";
    open my $in, '-|', $gen, '--list' or die "$gen: $!";
    my @rows = map {
        chomp;
        my %row;
        @row{qw(key variable place kind dutch english least most)} = split /\t/, $_, -1;
        \%row;
    } <$in>;
    close $in or die "$gen --list failed (status $?)\n";
    return @rows;
}

my %private;
sub private_dir_of { $private{ $_[0] } }
# The key a script's private folder signs with: the first line of its key file.
sub folder_key { (slurp(private_dir_of($_[0]) . '/key') =~ /\A([0-9a-f]{64})/)[0] }

# Writes a script through the program's Save with the given field values and returns its path.
# The mail program defaults to the recorder, the private folder to a fresh one of the test's
# (private => undef keeps the script's own default); other hand-kept settings go by their name
# in the script, as Perl source (MAILS_PER_HOUR => 2, THANKS_URL => q{'/dank.html'}). Those the
# program can write (a number, a plain text between quotes) go in through its Save; any other,
# such as an expression, is edited into the saved script as a text editor would.
sub generate {
    my (%values) = @_;
    my %hand = map { ($_ => delete $values{$_}) } grep { /\A[A-Z_]+\z/ } keys %values;
    my $private = exists $values{private} ? delete $values{private} : "$WORK/private-" . ($counter + 1);
    my $gen = $ENV{VANTREL_GEN_SCRIPT} or die "VANTREL_GEN_SCRIPT is not set\n";
    if (!-d $TEMPLATES) {
        mkdir $TEMPLATES or die $!;
        my $files = $ENV{VANTREL_DATA_FILES} or die "VANTREL_DATA_FILES is not set\n";
        copy(data_dir() . "/$_", "$TEMPLATES/$_") or die "$_: $!" for split ' ', $files;
    }
    $values{mailprog} = capture_program() unless exists $values{mailprog};
    $values{title} = 'form' . ++$counter unless exists $values{title};
    my $own_private = defined $private && !exists $hand{PRIVATE_DIR};
    $hand{PRIVATE_DIR} = "'$private'" if $own_private;
    for my $row (grep { $_->{place} eq 'kept' } settings_table()) {
        (my $name = $row->{variable}) =~ s/\A\$//;
        next unless exists $hand{$name};
        my $source = $hand{$name};
        my ($text) = $row->{kind} eq 'number' ? $source =~ /\A([0-9]+)\z/ : $source =~ /\A'([^'\\]*)'\z/;
        next unless defined $text;
        $values{ $row->{key} } = $text;
        delete $hand{$name};
    }
    my @args = map { "$_=$values{$_}" } sort keys %values;
    # Unchecked: these tests are of how the script meets any value, refused ones too.
    open my $out, '-|', $gen, $TEMPLATES, '--unchecked', @args or die "$gen: $!";
    my $path = do { local $/; <$out> };
    close $out or die "gen_script failed (status $?) for @args\n";
    chomp $path;
    $private{$path} = $private if $own_private;
    set_setting($path, %hand) if %hand;
    return $path;
}

# How a script is started: as it is, or with VANTREL_TAINT=1 under perl -T, so that every test
# runs in taint mode as well.
sub as_run {
    my ($script) = @_;
    return $ENV{VANTREL_TAINT} ? ('perl', '-T', $script) : ($script);
}

# Runs the script from a shell as an author does, perl contact.cgi, without a CGI environment;
# returns its output and exit code.
# A hash first among the arguments sets the shell's environment (LANG => 'C'; undef leaves a
# variable out; prefix => [command] starts it through that command, as run_cgi does). The
# tests run the script as their own user, from a web server's side and from a shell alike, and
# tell the check so: it would otherwise judge for the web server's usual user.
sub run_shell {
    my ($script, @args) = @_;
    my %env = ref $args[0] eq 'HASH' ? %{ shift @args } : ();
    my $prefix = delete $env{prefix} || [];
    return shell_run($prefix, $script, { VANTREL_WEB_USER => scalar getpwuid $>, %env }, @args);
}

# The same, run by another user through runuser (which needs root), who finds out for
# itself which user the web server runs the script as.
sub run_shell_as {
    my ($user, $script, @args) = @_;
    # Where Debian keeps it, with /usr merged or not.
    my ($runuser) = grep { -x } qw(/usr/sbin/runuser /sbin/runuser);
    return shell_run([$runuser || 'runuser', '-u', $user, '--'], $script, @args);
}

sub shell_run {
    my ($prefix, $script, @args) = @_;
    my %env = ref $args[0] eq 'HASH' ? %{ shift @args } : ();
    my $out = "$WORK/shell" . ++$counter . "-$$";
    my $taint = $ENV{VANTREL_TAINT};
    my $pid = fork;
    die "fork: $!" unless defined $pid;
    if (!$pid) {
        open STDIN, '<', '/dev/null' or die $!;
        open STDOUT, '>', $out or die $!;
        open STDERR, '>&', \*STDOUT or die $!;
        # In Dutch unless a test asks otherwise (LANG => ... as the first argument pair).
        # The machine need not have that locale: perl is not to warn of it.
        %ENV = (PATH => '/usr/bin:/bin', HOME => $WORK, LANG => 'nl_NL.UTF-8', PERL_BADLANG => 0, %env);
        delete @ENV{grep { !defined $ENV{$_} } keys %ENV};
        # As the help text says: perl contact.cgi, with -T when the first line asks for it.
        my ($first) = slurp($script) =~ /\A([^\n]*)/;
        my @command = (@$prefix, 'perl', ($taint || $first =~ /\s-T\b/ ? ('-T') : ()), $script);
        exec { $command[0] } @command, @args or die "exec @command: $!";
    }
    waitpid $pid, 0;
    my $exit = $? >> 8;
    my $text = slurp($out);
    unlink $out;
    return ($text, $exit);
}

# Starts a script's sending budget and reply count afresh.
sub forget_budget {
    my ($script) = @_;
    unlink map { private_dir_of($script) . "/$_" } qw(sent replies);
}

# The messages in a script's spool: number => the message as kept.
sub spooled {
    my ($script) = @_;
    my $spool = private_dir_of($script) . '/spool';
    opendir my $dh, $spool or return ();
    return map { /\A(.+)\.eml\z/ ? ($1 => slurp("$spool/$_")) : () } readdir $dh;
}

# Runs the script as a web server would: executes it with a CGI environment and the body
# on standard input. Returns status, headers (lower-case names), body, stderr and exit.
# With perl => [switches] the script runs as `perl SWITCHES script` instead; stdin => a handle
# gives the body from it instead; prefix => [command] starts it through that command. A
# variable given as undef in env is left out.
sub run_cgi {
    my ($script, %req) = @_;
    my $body = defined $req{body} ? $req{body} : '';
    my $n = ++$counter;
    my ($in, $out, $err) = map { "$WORK/run$n-$$.$_" } qw(in out err);
    spew($in, $body);
    my %env = (
        GATEWAY_INTERFACE => 'CGI/1.1',
        SERVER_PROTOCOL   => 'HTTP/1.1',
        SERVER_NAME       => 'localhost',
        SCRIPT_NAME       => '/cgi-bin/form.cgi',
        REMOTE_ADDR       => '127.0.0.1',
        PATH              => '/usr/bin:/bin',
        REQUEST_METHOD    => defined $req{method} ? $req{method} : 'POST',
        (defined $req{type} ? (CONTENT_TYPE => $req{type}) : ()),
        (exists $req{length} ? (defined $req{length} ? (CONTENT_LENGTH => $req{length}) : ())
                             : (CONTENT_LENGTH => length $body)),
        %{ $req{env} || {} },
    );
    delete @env{ grep { !defined $env{$_} } keys %env };
    my $pid = fork;
    die "fork: $!" unless defined $pid;
    if (!$pid) {
        if ($req{stdin}) { open STDIN, '<&', $req{stdin} or die $! }
        else { open STDIN, '<', $in or die $! }
        open STDOUT, '>', $out or die $!;
        open STDERR, '>', $err or die $!;
        %ENV = %env;
        my @command = $req{perl} ? ('perl', @{ $req{perl} }, $script) : as_run($script);
        unshift @command, @{ $req{prefix} } if $req{prefix};
        exec { $command[0] } @command or die "exec @command: $!";
    }
    waitpid $pid, 0;
    my $exit = $?;
    my $raw = slurp($out);
    my %res = (exit => $exit, stderr => slurp($err), raw => $raw, headers => {});
    unlink $in, $out, $err;
    my $split = index($raw, "\r\n\r\n");
    if ($split >= 0) {
        for my $line (split /\r\n/, substr($raw, 0, $split)) {
            my ($name, $value) = $line =~ /\A([A-Za-z0-9-]+):[ \t]*(.*)\z/ or next;
            $res{headers}{lc $name} = $value;
        }
        $res{body} = substr($raw, $split + 4);
    }
    ($res{status}) = (defined $res{headers}{status} ? $res{headers}{status} : '200') =~ /\A(\d{3})/;
    $res{status} = 0 unless defined $res{status};
    return \%res;
}

sub urlencode {
    my (@pairs) = @_;
    my @out;
    while (@pairs) {
        my ($name, $value) = splice @pairs, 0, 2;
        for ($name, $value) {
            s/([^A-Za-z0-9_.~-])/sprintf('%%%02X', ord $1)/ge;
        }
        push @out, "$name=$value";
    }
    return join '&', @out;
}

# Parts are [name, value] or [name, content, filename].
sub multipart {
    my ($boundary, @parts) = @_;
    my $body = '';
    for my $part (@parts) {
        my ($name, $value, $file) = @$part;
        $body .= "--$boundary\r\nContent-Disposition: form-data; name=\"$name\""
            . (defined $file ? "; filename=\"$file\"\r\nContent-Type: application/octet-stream" : '')
            . "\r\n\r\n$value\r\n";
    }
    return $body . "--$boundary--\r\n";
}

sub post_form {
    my ($script, @pairs) = @_;
    return run_cgi($script, type => 'application/x-www-form-urlencoded', body => urlencode(@pairs));
}

# The page text of a response, decoded from UTF-8 (dies on invalid bytes).
sub page_of {
    my ($res) = @_;
    my $bytes = defined $res->{body} ? $res->{body} : '';   # decode with a check eats its input
    return decode('UTF-8', $bytes, Encode::FB_CROAK);
}

# Parses a message as the mail program received it, strictly: every header line must be a
# well-formed field or a fold, no CR may appear, and the body is decoded by its headers.
sub parse_mail {
    my ($raw) = @_;
    my $split = index($raw, "\n\n");
    die "no blank line between header and body\n" if $split < 0;
    my ($head, $body) = (substr($raw, 0, $split), substr($raw, $split + 2));
    die "CR in the header\n" if $head =~ /\r/;
    my @fields;
    for my $line (split /\n/, $head) {
        die "header line longer than 998: $line\n" if length $line > 998;
        if ($line =~ /\A[ \t]/) {
            die "fold without a field\n" unless @fields;
            $fields[-1][1] .= $line;
        }
        elsif ($line =~ /\A([!-9;-~]+):[ \t]?(.*)\z/) {
            push @fields, [$1, $2];
        }
        else {
            die "not a header field: $line\n";
        }
    }
    my %mail = (fields => \@fields, raw_body => $body);
    for my $f (@fields) {
        push @{ $mail{headers}{ lc $f->[0] } }, $f->[1];
    }
    my $decoded_subject = join ' ', @{ $mail{headers}{subject} || [] };
    $mail{subject} = decode('MIME-Header', $decoded_subject);
    my $cte = lc(($mail{headers}{'content-transfer-encoding'} || ['7bit'])->[0]);
    my $bytes = $cte eq 'quoted-printable' ? MIME::QuotedPrint::decode_qp($body)
              : $cte eq 'base64'           ? MIME::Base64::decode_base64($body)
              : $body;
    die "8-bit data in a 7bit body\n" if $cte eq '7bit' && $bytes =~ /[\x80-\xFF]/;
    for my $line (split /\n/, $body) {
        die "body line longer than 998\n" if length $line > 998;
    }
    my ($charset) = (($mail{headers}{'content-type'} || [''])->[0]) =~ /charset="?([A-Za-z0-9_-]+)/i;
    $mail{body} = decode($charset || 'US-ASCII', $bytes, Encode::FB_CROAK);
    return \%mail;
}

1;
