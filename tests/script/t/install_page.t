# The installation page (?install): the status for the site's owner and the form to copy, as a
# page and as the JSON the program's Publish reads; the copy's action is the script's full
# address, whatever the Host header holds.
use strict;
use warnings;
use utf8;
use Test::More;
use File::Temp ();
use File::Copy qw(copy);
use JSON::PP ();
use MailerTest;

binmode Test::More->builder->$_, ':encoding(UTF-8)' for qw(output failure_output todo_output);

my $JSON = { HTTP_ACCEPT => 'application/json' };

sub install_page {
    my ($script, %env) = @_;
    return run_cgi($script, method => 'GET', type => undef, body => '', env => { QUERY_STRING => 'install', %env });
}

sub status_of {
    my ($script) = @_;
    my $res = install_page($script, %$JSON);
    return eval { JSON::PP->new->utf8->decode($res->{body}) } || {};
}

# The form to copy as the page shows it, unescaped: what the owner pastes.
sub copied_form {
    my ($res) = @_;
    my ($code) = page_of($res) =~ m{<pre><code>(.*?)</code></pre>}s or return '';
    $code =~ s/&lt;/</g;
    $code =~ s/&gt;/>/g;
    $code =~ s/&amp;/&/g;
    return $code;
}

subtest 'the page: the status with each fix, and the form to copy' => sub {
    my $good = generate(recipient => 'geheim@site.nl', reply => 1, variable => 1, replysubject => 'r', replymessage => 'm');
    my $broken = generate(recipient => 'info@site.nl', mailprog => '/nonexistent/sendmail', reply => 1, variable => 1,
                          replysubject => 'r', replymessage => 'm', private => undef, PRIVATE_DIR => q{'/nonexistent/map'});
    my $res = install_page($good, HTTP_HOST => 'www.site.nl');
    is($res->{status}, 200, 'status 200');
    is($res->{headers}{'x-robots-tag'}, 'noindex', 'kept out of search engines');
    is($res->{headers}{'cache-control'}, 'no-store', 'and out of caches');
    my $page = page_of($res);
    for my $line ('Versie van het script: ' . $ENV{VANTREL_VERSION}, 'Mailprogramma bruikbaar: ja',
                  'Privémap: ' . private_dir_of($good), 'Privémap bruikbaar: ja',
                  'Gebruiker van het script: ' . getpwuid($>), 'Antwoorden aan bezoekers: aan') {
        like($page, qr{<li>\Q$line\E</li>}, $line);
    }
    unlike($page, qr/geheim|capture-mail/, 'no recipient address, no mail program');
    my $copy = copied_form($res);
    like($copy, qr{\A<form method="post" accept-charset="UTF-8" action="http://www\.site\.nl/cgi-bin/form\.cgi">\n}, 'the copy posts to the full address');
    like($copy, qr{name="leeg_laten"}, 'with the trap field');
    unlike($copy, qr{form_time}, 'without a time token, which would age');
    like($page, qr/\$ALLOWED_ORIGINS/, 'says what a page on another site needs');

    my $english = page_of(install_page($broken, HTTP_ACCEPT_LANGUAGE => 'en'));
    like($english, qr{<li>Mail program usable: no\. Ask your provider}, 'a missing mail program: no, with the fix');
    like($english, qr{<li>Private folder usable: no: it or a folder above it does not exist\. As long as it is not, no replies},
         'an unusable folder: no, why, and the fix');
    like($english, qr{<li>Replies to visitors: off as long as}, 'replies off, and why');

    my $head = run_cgi($good, method => 'HEAD', type => undef, body => '', env => { QUERY_STRING => 'install' });
    is($head->{status}, 200, 'HEAD: 200');
    is($head->{body}, '', 'HEAD: the head alone');
    for my $query ('install', 'fbclid=1&install', 'install;utm_source=x') {
        like(page_of(install_page($good, QUERY_STRING => $query)), qr/Installatie van dit formulier/, "'$query': the installation page");
    }
};

subtest 'JSON: exactly the members the program reads' => sub {
    my $script = generate(recipient => 'info@site.nl', reply => 1, variable => 1, replysubject => 'r', replymessage => 'm');
    my $res = install_page($script, %$JSON);
    is($res->{headers}{'content-type'}, 'application/json; charset=UTF-8', 'JSON in UTF-8');
    is($res->{headers}{'cache-control'}, 'no-store', 'not kept');
    my $status = eval { JSON::PP->new->utf8->decode($res->{body}) };
    ok($status, 'well-formed') or diag $res->{body};
    is_deeply([sort keys %$status],
              [sort qw(script version mail_program private_folder private_folder_reason private_folder_path user replies)],
              'these members and no others');
    is($status->{script}, 'vantrel-mailer', 'the script');
    is($status->{version}, $ENV{VANTREL_VERSION}, 'the version of the program that wrote it');
    ok(JSON::PP::is_bool($status->{$_}) && $status->{$_}, "$_: true") for qw(mail_program private_folder replies);
    is($status->{private_folder_reason}, '', 'no reason');
    is($status->{private_folder_path}, private_dir_of($script), 'the folder');
    is($status->{user}, scalar getpwuid($>), 'the user');
    my $off = status_of(generate(recipient => 'info@site.nl'));
    ok(JSON::PP::is_bool($off->{replies}) && !$off->{replies}, 'replies off in the settings: false');
    my $relative = generate(recipient => 'info@site.nl', private => undef, PRIVATE_DIR => q{'privé'});
    like(status_of($relative)->{private_folder_path}, qr{\A/.*/privé\z}, 'a folder set without its path: the full path');
    for my $case (['text/html, application/json' => 0], ['application/json;q=0.5, text/html' => 0],
                  ['text/html;q=0.5, application/json' => 1], ['application/json' => 1]) {
        my ($accept, $json) = @$case;
        like(install_page($script, HTTP_ACCEPT => $accept)->{headers}{'content-type'},
             $json ? qr{\Aapplication/json} : qr{\Atext/html}, "Accept: $accept");
    }
};

# Each reason the private folder cannot be used, as the folder looks then.
my $root = $> == 0;
my ($runuser) = grep { -x } qw(/usr/sbin/runuser /sbin/runuser);
my $outside = File::Temp::tempdir(CLEANUP => 1);
chmod 0755, $outside;
my @reasons = (
    ['a usable folder'     => sub { mkdir $_[0], 0700 }, ''],
    ['no folder above it'  => sub { $_[0] = '/nonexistent/map' }, 'missing'],
    ['a file above it'     => sub { spew("$_[0].file", ''); $_[0] .= '.file/map' }, 'cannot_create'],
    ['a file in its place' => sub { spew($_[0], '') }, 'not_a_folder'],
    ['a symbolic link'     => sub { mkdir "$_[0].real", 0700; symlink "$_[0].real", $_[0] }, 'link'],
    ['an empty key'        => sub { mkdir $_[0], 0700; spew("$_[0]/key", ''); chmod 0600, "$_[0]/key" }, 'no_key'],
    ['a key others read'   => sub { mkdir $_[0], 0700; spew("$_[0]/key", 'k' x 64); chmod 0644, "$_[0]/key" }, 'unsafe_file'],
    ['a spool that is a link' => sub { mkdir $_[0], 0700; mkdir "$_[0].elsewhere"; symlink "$_[0].elsewhere", "$_[0]/spool" }, 'unsafe_file'],
    ($root && $runuser ? (
        ['another user\'s folder' => sub { mkdir $_[0], 0700; chown scalar(getpwnam 'nobody'), -1, $_[0] }, 'other_owner'],
        # Root may write anywhere: the script runs as nobody, as a web server's user.
        ['a folder it cannot write in' => sub { mkdir $_[0], 0500; chown scalar(getpwnam 'nobody'), -1, $_[0] }, 'not_writable', 'nobody'],
    ) : ()),
);

subtest 'the reason the private folder cannot be used, by its key' => sub {
    my $n = 0;
    for my $case (@reasons) {
        my ($what, $make, $reason, $user) = @$case;
        my $dir = "$outside/folder" . ++$n;
        $make->($dir);
        my $script = generate(recipient => 'info@site.nl', reply => 1, variable => 1, replysubject => 'r', replymessage => 'm',
                              private => undef, PRIVATE_DIR => "'$dir'");
        my @as;
        if ($user) {
            my $copy = "$outside/" . ($n) . '.cgi';
            copy($script, $copy) or die $!;
            chmod 0755, $copy;
            ($script, @as) = ($copy, prefix => [$runuser, '-u', $user, '--']);
        }
        my $res = run_cgi($script, method => 'GET', type => undef, body => '', env => { QUERY_STRING => 'install', %$JSON }, @as);
        my $status = eval { JSON::PP->new->utf8->decode($res->{body}) } || {};
        is($status->{private_folder_reason}, $reason, "$what: '$reason'") or diag $res->{body}, $res->{stderr};
        is(!!$status->{private_folder}, $reason eq '', "$what: private_folder " . ($reason eq '' ? 'true' : 'false'));
        is(!!$status->{replies}, $reason eq '', "$what: replies " . ($reason eq '' ? 'on' : 'off'));
        is($status->{private_folder_path}, $dir, "$what: the folder's path");
        is($status->{user}, $user || scalar getpwuid($>), "$what: the user") if $user;
    }
};

subtest 'the copy\'s action: the script\'s full address, from a Host header that is checked' => sub {
    my $script = generate(recipient => 'info@site.nl');
    my %server = (SERVER_NAME => 'localhost', SERVER_PORT => '8080');
    my @cases = (
        ['a host name'                   => { HTTP_HOST => 'www.site.nl' }, 'http://www.site.nl/cgi-bin/form.cgi'],
        ['over https'                    => { HTTP_HOST => 'www.site.nl', HTTPS => 'on' }, 'https://www.site.nl/cgi-bin/form.cgi'],
        ['an address and port'           => { HTTP_HOST => '127.0.0.1:8080' }, 'http://127.0.0.1:8080/cgi-bin/form.cgi'],
        ['IPv6'                          => { HTTP_HOST => '[::1]:8443', HTTPS => 'on' }, 'https://[::1]:8443/cgi-bin/form.cgi'],
        ['the default port, upper case'  => { HTTP_HOST => 'WWW.Site.NL:80' }, 'http://www.site.nl/cgi-bin/form.cgi'],
        ['markup in Host'                => { HTTP_HOST => 'x"><script>alert(1)</script>', %server }, 'http://localhost:8080/cgi-bin/form.cgi'],
        ['a path in Host'                => { HTTP_HOST => 'evil.example/x?', %server }, 'http://localhost:8080/cgi-bin/form.cgi'],
        ['a port out of range'           => { HTTP_HOST => 'www.site.nl:99999', %server }, 'http://localhost:8080/cgi-bin/form.cgi'],
        ['no Host: the server\'s name'   => { HTTPS => 'on', SERVER_NAME => 'site.nl', SERVER_PORT => '443' }, 'https://site.nl/cgi-bin/form.cgi'],
        ['the server\'s IPv6 address'    => { SERVER_NAME => '::1', SERVER_PORT => '80' }, 'http://[::1]/cgi-bin/form.cgi'],
        ['neither usable: the path'      => { HTTP_HOST => 'a b', SERVER_NAME => '<b>' }, '/cgi-bin/form.cgi'],
        ['a path to escape'              => { HTTP_HOST => 'site.nl', SCRIPT_NAME => '/cgi-bin/mijn "form" 100%.cgi' },
                                            'http://site.nl/cgi-bin/mijn%20%22form%22%20100%25.cgi'],
    );
    for my $case (@cases) {
        my ($what, $env, $action) = @$case;
        my $res = install_page($script, SERVER_NAME => undef, %$env);
        my ($got) = copied_form($res) =~ /\A<form [^>]*\baction="([^"]*)"/;
        is($got, $action, "$what: $action");
        unlike($res->{body}, qr/alert\(1\)|evil\.example/, "$what: nothing of a Host refused");
    }
};

done_testing;
