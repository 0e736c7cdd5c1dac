# The check from a shell names the usual faults of an uploaded copy, each with its fix, and
# speaks the author's language.
use strict;
use warnings;
use utf8;
use Test::More;
use Encode qw(decode);
use File::Temp qw(tempdir);
use MailerTest;

binmode Test::More->builder->$_, ':encoding(UTF-8)' for qw(output failure_output todo_output);

my $script = generate(recipient => 'info@site.nl');
my $good = slurp($script);
my $uploads = tempdir('upload-XXXXXX', TMPDIR => 1, CLEANUP => 1);
my $n = 0;

# A copy as it lands on a server: its text, its mode and its folder's mode.
sub upload {
    my (%copy) = @_;
    my $folder = "$uploads/cgi-bin" . ++$n;
    mkdir $folder or die $!;
    chmod $copy{folder_mode} || 0755, $folder;
    my $path = "$folder/contact.cgi";
    spew($path, defined $copy{text} ? $copy{text} : $good);
    chmod defined $copy{mode} ? $copy{mode} : 0755, $path;
    return $path;
}

# A user of the test's own, as a site's user on a host with suEXEC; removed at the end.
# The tools for it are root's, which a PATH of a user need not name.
$ENV{PATH} .= ':/usr/sbin:/sbin';
my $made_user;
sub site_user {
    $made_user = "vtsite$$";
    for my $try (1 .. 5) {
        # Another run may hold the user database's lock for a moment.
        last if system('useradd', '-M', '-d', '/nonexistent', '-s', '/usr/sbin/nologin', $made_user) == 0;
        die "useradd $made_user failed\n" if $try == 5;
        sleep 1;
    }
    return $made_user;
}
my $test_pid = $$;
END { system('userdel', $made_user) if $made_user && $$ == $test_pid && getpwnam $made_user }

# A message in the spool of a private folder, all of it www-data's, as the script keeps it.
sub spool_one {
    my (undef, $private) = @_;
    my $www = getpwnam 'www-data';
    mkdir "$private/spool", 0700 or die $!;
    spew("$private/spool/ABCD-EFGH.eml", "To: info\@site.nl\n\nhallo\n");
    chmod 0600, "$private/spool/ABCD-EFGH.eml";
    chown $www, -1, "$private/spool", "$private/spool/ABCD-EFGH.eml";
}

sub check {
    my ($path, @args) = @_;
    my ($out, $exit) = run_shell($path, @args);
    return (decode('UTF-8', $out), $exit);
}

(my $crlf = $good) =~ s/\n/\r\n/g;
(my $cr_first = $good) =~ s/\n/\r\n/;
(my $no_perl = $good) =~ s{\A#!/usr/bin/perl}{#!/opt/nergens/perl};
my $no_mail = generate(recipient => 'info@site.nl', mailprog => '/nonexistent/sendmail');

my @faults = (
    ['Windows line ends throughout' => { text => $crlf }, qr/FOUT: dit script heeft Windows-regeleinden \(CR LF\).*binaire modus/s],
    ['a CR on the first line only' => { text => $cr_first }, qr{FOUT: de eerste regel eindigt op een CR .*"/usr/bin/perl\\r".*binaire modus}],
    ['a byte-order mark before #!' => { text => "\xEF\xBB\xBF$good" }, qr/FOUT: voor #! staat een byte-order mark \(BOM\).*zonder BOM/],
    ['mode 0644' => { mode => 0644 }, qr/FOUT: het script is niet uitvoerbaar.*chmod 755 contact\.cgi/],
    ['mode 0777' => { mode => 0777 }, qr/FOUT: anderen dan de eigenaar mogen het script wijzigen, wat suEXEC weigert: chmod 755/],
    ['a folder with mode 0777' => { folder_mode => 0777 }, qr/FOUT: anderen dan de eigenaar mogen in de map van het script schrijven.*chmod 755 \S+cgi-bin\d+/],
    ['a missing perl' => { text => $no_perl }, qr{FOUT: /opt/nergens/perl bestaat hier niet.*vraag uw provider naar het pad van Perl}],
    ['a missing mail program' => { text => slurp($no_mail) }, qr{FOUT: /nonexistent/sendmail is niet gevonden: vraag uw provider naar het pad}],
);
for my $fault (@faults) {
    my ($what, $copy, $says) = @$fault;
    my ($out, $exit) = check(upload(%$copy));
    is($exit, 1, "$what: exit 1");
    like($out, $says, "$what: named, with its fix") or diag $out;
}

subtest 'a good copy: all is well, exit 0' => sub {
    # Its copy is the test's own, which would rightly be a fault for a web server's user.
    plan skip_all => 'run as a web server\'s user' if getpwuid($>) =~ /\A(?:www-data|apache|httpd|wwwrun|lighttpd|nginx|nobody)\z/;
    my ($out, $exit) = check(upload());
    is($exit, 0, 'exit 0') or diag $out;
    like($out, qr/Alles in orde\./, 'says so');
    like($out, qr/Gebruiker:\s+\S+; de webserver start het script mogelijk als een andere gebruiker/,
         'names the user it ran as, and that the web server\'s may see another private folder');
};

# Installations as the help text describes them, and the faults an author must really mend,
# each checked by the user who would run the check there: root, the web server's user, or
# the site's own user where the host runs scripts as their owner (suEXEC).
subtest 'the check judges for the user the web server runs the script as' => sub {
    plan skip_all => 'only root can give files to other users and run the check as them' unless $> == 0;
    my $site = site_user();
    my $base = tempdir('setups-XXXXXX', TMPDIR => 1, CLEANUP => 1);
    chmod 0755, $base;
    # A mail program every user can reach; the check only looks for it.
    my $script = slurp(generate(recipient => 'info@site.nl', mailprog => '/bin/true', private => undef,
                                PRIVATE_DIR => q{'PRIVATE'}));
    my $case = 0;
    # The help's set-up on a stock Debian Apache: the script root's, 0755, in a cgi-bin of
    # root's; the private folder www-data's, 0700, made with the help's own command.
    my $install = sub {
        my (%as) = @_;
        my $top = "$base/" . ++$case;
        mkdir $_, 0755 or die "$_: $!" for $top, "$top/cgi-bin", "$top/lib";
        my $private = "$top/lib/vantrel-contact";
        system('install', '-d', '-o', $as{folder_owner} || 'www-data', '-m', '0700', $private) == 0 or die
            unless $as{no_folder};
        my $path = "$top/cgi-bin/contact.cgi";
        (my $text = $as{text} || $script) =~ s/'PRIVATE'/'$private'/;
        spew($path, $text);
        chmod $as{mode} || 0755, $path;
        chown scalar(getpwnam $as{owner}), -1, $path if $as{owner};
        chown scalar(getpwnam $as{cgi_owner}), -1, "$top/cgi-bin" if $as{cgi_owner};
        $as{also}->($top, $private) if $as{also};
        return $path;
    };
    (my $crlf_script = $script) =~ s/\n/\r\n/g;
    my @cases = (
        ['the help\'s set-up' => root => {}, [], 0,
         qr/User:\s+root; judged for www-data, the user the web server runs scripts as\n.*Note: if your host runs scripts as their owner \(suEXEC\)/,
         qr/Private folder:.*\n\s+Note: .*only www-data can tell: sudo -u www-data perl contact\.cgi\n/, qr/All is well\./],
        ['the help\'s set-up' => 'www-data' => {}, [], 0, qr/User:\s+www-data, the web server's user/, qr/All is well\./],
        ['the help\'s set-up, in Dutch' => root => {}, [{ LANG => 'nl_NL.UTF-8' }], 0,
         qr/Gebruiker:\s+root; beoordeeld voor www-data, de gebruiker waaronder de webserver scripts start/,
         qr/Let op: .*ziet alleen www-data: sudo -u www-data perl contact\.cgi/, qr/Alles in orde\./],
        ['the help\'s set-up: --resend' => root => {}, ['--resend'], 1,
         qr/\A--resend sends as the user the web server runs the script as; run it as www-data: sudo -u www-data perl contact\.cgi --resend\n\z/],
        ['the help\'s set-up: --resend' => 'www-data' => {}, ['--resend'], 0, qr/The spool is empty/],
        ['suEXEC: the script and its folders the site\'s' => site => { owner => $site, cgi_owner => $site, folder_owner => $site }, [], 0,
         qr/User:\s+$site; the web server may run the script as another user \(often www-data\)/, qr/All is well\./],
        ['no suEXEC: the script the site\'s, its private folder www-data\'s' => site => { owner => $site }, [], 0,
         qr/User:\s+$site; judged for www-data/, qr/Note: .*only www-data can tell: sudo -u www-data perl contact\.cgi/,
         qr/All is well\./],
        ['Windows line ends' => 'www-data' => { text => $crlf_script }, [], 1, qr/\AFAULT: this script has Windows line ends \(CR LF\)/],
        ['no execute bit' => 'www-data' => { mode => 0644 }, [], 1, qr/FAULT: the script cannot be run.*chmod 755 contact\.cgi/],
        ['mode 0700, which only root may read' => root => { mode => 0700 }, [], 1, qr/FAULT: the script cannot be run/],
        ['group-writable' => 'www-data' => { mode => 0775 }, [], 1, qr/FAULT: others than its owner may change the script/],
        ['other-writable' => root => { mode => 0757 }, [], 1, qr/FAULT: others than its owner may change the script/],
        ['the script www-data\'s' => root => { owner => 'www-data' }, [], 1,
         qr/FAULT: the script belongs to www-data, the user the web server runs it as, who could then change it: .*sudo chown root: contact\.cgi/],
        ['the script www-data\'s' => 'www-data' => { owner => 'www-data' }, [], 1, qr/FAULT: the script belongs to www-data, the user the web server/],
        ['its cgi-bin www-data\'s' => root => { cgi_owner => 'www-data' }, [], 1,
         qr{FAULT: the script's folder belongs to www-data, .*who could then replace the script: .*sudo chown root: \S+/cgi-bin\)}],
        ['a private folder of nobody' => root => { folder_owner => 'nobody' }, [], 1,
         qr{FAULT: not usable: \S+/vantrel-contact belongs to nobody, not to www-data\.\n\s+Fix: }],
        ['a private folder of nobody' => 'www-data' => { folder_owner => 'nobody' }, [], 1, qr/FAULT: not usable: \S+ belongs to another user/],
        ['a private folder of root' => root => { folder_owner => 'root' }, [], 1, qr/FAULT: not usable: \S+ belongs to root, not to www-data/],
        ['a private file root made' => root => { also => sub { spew("$_[1]/sent", ''); chmod 0600, "$_[1]/sent" } }, [], 1,
         qr{FAULT: not usable: \S+/sent is not a regular file of the script's own}],
        ['a message waiting in the spool' => root => { also => \&spool_one }, [], 1,
         qr/FAULT: messages wait: send them as www-data with sudo -u www-data perl contact\.cgi --resend/],
        ['no private folder, and none www-data may make' => root => { no_folder => 1 }, [], 1,
         qr/FAULT: not usable: \S+ does not exist and www-data cannot make it/],
        ['a private folder behind a closed one' => root => { also => sub { chmod 0700, "$_[0]/lib" } }, [], 1,
         qr{FAULT: not usable: www-data cannot enter \S+/lib\.}],
    );
    for my $row (@cases) {
        my ($what, $who, $setup, $args, $want, @says) = @$row;
        my $path = $install->(%$setup);
        my @env = ref $args->[0] ? (shift @$args) : ({ LANG => 'C' });
        my ($out, $exit) = run_shell_as($who eq 'site' ? $site : $who, $path, @env, @$args);
        $out = decode('UTF-8', $out);
        is($exit, $want, "$what, as $who: exit $want") or diag $out;
        like($out, $_, "$what, as $who: says so") or diag $out for @says;
        unlike($out, qr/FAULT|FOUT/, "$what, as $who: no fault") if !$want;
    }
};

subtest 'hand-kept settings out of range or malformed' => sub {
    for my $case ([MAILS_PER_HOUR => q{'veel'}, qr/moet een geheel getal van 0 tot en met 100000 zijn/],
                  [SPOOL_LIMIT => '-1', qr/moet een geheel getal/],
                  [READ_TIMEOUT => '0', qr/moet een geheel getal van 1 tot en met 3600 zijn/],
                  [ALLOWED_ORIGINS => q{'https://www.site.nl/pad *'}, qr{"https://www\.site\.nl/pad" is geen herkomst}],
                  [THANKS_URL => q{'javascript:alert(1)'}, qr/moet een http- of https-adres zijn/],
                  [LANGUAGE => q{'de'}, qr/moet 'nl' of 'en' zijn/]) {
        my ($name, $value, $says) = @$case;
        my $s = generate(recipient => 'info@site.nl', $name => $value);
        my ($out, $exit) = check($s);
        is($exit, 1, "\$$name = $value: exit 1");
        like($out, qr/Instelling \$$name:[^\n]*\n\s+FOUT: [^\n]*$says/, "\$$name = $value: named") or diag $out;
    }
};

subtest 'Dutch or English: by the locale, and by --lang' => sub {
    my $path = upload(mode => 0644);
    for my $case ([{ LANG => 'nl_NL.UTF-8' } => [], 'nl'], [{ LANG => 'C' } => [], 'en'], [{ LANG => 'en_GB.UTF-8' } => [], 'en'],
                  [{ LC_ALL => 'nl_BE.UTF-8', LANG => 'en_US.UTF-8' } => [], 'nl'],
                  [{ LC_MESSAGES => 'nl_NL', LANG => 'C' } => [], 'nl'],
                  [{ LANG => 'C' } => ['--lang=nl'], 'nl'], [{ LANG => 'nl_NL.UTF-8' } => ['--lang=en'], 'en'],
                  [{ LANG => undef } => [], 'en']) {
        my ($env, $args, $want) = @$case;
        my $what = join(' ', map { "$_=" . ($env->{$_} // '(none)') } sort keys %$env) . " @$args";
        my ($out, $exit) = check($path, { LANG => '', %$env }, @$args);
        like($out, $want eq 'nl' ? qr/Controle van contact\.cgi.*FOUT: het script is niet uitvoerbaar.*Niet in orde/s
                                 : qr/Check of contact\.cgi.*FAULT: the script cannot be run.*Not in order/s, "$what: $want");
        my ($resend) = check($path, { LANG => '', %$env }, @$args, '--resend');
        like($resend, $want eq 'nl' ? qr/De wachtrij is leeg/ : qr/The spool is empty/, "$what: --resend in $want");
        unlike($out . $resend, qr/uninitialized/, "$what: without a warning");
    }
    for my $lang ('C', undef) {
        my ($out) = check(upload(text => $crlf), { LANG => $lang });
        like($out, qr/\AFAULT: this script has Windows line ends \(CR LF\)[^\n]*\n[^\n]*\n\z/,
             'Windows line ends in English too, with LANG=' . ($lang // '(none)') . ', without a warning');
    }
};

done_testing;
