# What a flood, a robot or an odd client may send: caps, the honeypot, the sending budget,
# the reply limit, and bodies that must cost no more than their size.
use strict;
use warnings;
use Test::More;
use File::Temp ();
use MailerTest;

my $FORM = 'application/x-www-form-urlencoded';
my @ok = (email => 'v@voorbeeld.nl', bericht => 'hallo');

sub post {
    my ($script, %req) = @_;
    clear_mails();
    my $res = run_cgi($script, type => $FORM, %req);
    return ($res, [mails()]);
}

sub body_of { parse_mail($_[0]->[0]{raw})->{body} }

subtest 'caps: fields, names and parts; a clear page and nothing sent' => sub {
    my $script = generate(recipient => 'info@site.nl', required => '');
    my $name100 = 'n' x 100;
    my @cases = (
        ['1,000 fields'             => join('&', map { "f$_=x" } 1 .. 1000), 200],
        ['1,001 fields'             => join('&', map { "f$_=x" } 1 .. 1001), 413],
        ['1,001 pairs without names' => join('&', ('=x') x 1001), 413],
        ['empty pairs do not count' => ('&' x 500_000) . 'a=1', 200],
        ['a name of 100 bytes'      => "$name100=x", 200],
        ['a name of 101 bytes'      => "${name100}n=x", 413],
        ['a name of 101 bytes once decoded' => ('%6E' x 101) . '=x', 413],
    );
    for my $case (@cases) {
        my ($what, $body, $status) = @$case;
        my ($res, $mails) = post($script, body => $body);
        is($res->{status}, $status, "$what: $status");
        is(scalar @$mails, $status == 200 ? 1 : 0, "$what: " . ($status == 200 ? 'sent' : 'nothing sent'));
        like(page_of($res), qr/te veel velden/, "$what: says why in Dutch") if $status == 413;
        is($res->{stderr}, '', "$what: nothing on STDERR");
    }
    my $parts = join('', map { "--zz\r\nContent-Disposition: form-data; name=\"f$_\"\r\n\r\nx\r\n" } 1 .. 1001) . "--zz--\r\n";
    my ($res, $mails) = post($script, type => 'multipart/form-data; boundary=zz', body => $parts);
    is($res->{status}, 413, 'multipart with 1,001 parts: 413');
    is(scalar @$mails, 0, 'multipart with 1,001 parts: nothing sent');
};

subtest 'honeypot: a robot gets the thanks page and nothing is sent' => sub {
    my $script = generate(recipient => 'info@site.nl', reply => 1, replysubject => 'r', replymessage => 'm', show => 1);
    my @cases = (
        ['filled in'         => [@ok, leeg_laten => 'http://spam.example'], 0, 1],
        ['filled with a blank' => [@ok, leeg_laten => ' '], 0, 1],
        ['left empty'        => [@ok, leeg_laten => ''], 2, 0],
        ['not on the form'   => [@ok], 2, 0],
    );
    for my $case (@cases) {
        my ($what, $pairs, $mails_expected, $robot) = @$case;
        forget_budget($script);
        my ($res, $mails) = post($script, body => urlencode(@$pairs));
        is($res->{status}, 200, "$what: the thanks page");
        like(page_of($res), qr/Uw e-mail is verstuurd!/, "$what: the usual thanks text");
        unlike($res->{body}, qr/leeg_laten/, "$what: the field is not shown among the values");
        is(scalar @$mails, $mails_expected, "$what: $mails_expected mail(s)");
        if ($robot) {
            like($res->{stderr}, qr/\A[^\n]*leeg_laten[^\n]*\n\z/, "$what: one line on STDERR");
        }
        else {
            is($res->{stderr}, '', "$what: nothing on STDERR");
            unlike(body_of($mails), qr/leeg_laten/, "$what: the empty field is not mailed");
        }
    }
    my $renamed = generate(recipient => 'info@site.nl', HONEYPOT => q{'website2'});
    my ($res, $mails) = post($renamed, body => urlencode(@ok, website2 => 'x', leeg_laten => 'y'));
    is(scalar @$mails, 0, 'a honeypot renamed in the settings');
};

subtest 'an empty form sends nothing' => sub {
    my $script = generate(recipient => 'info@site.nl', required => '');
    for my $case (['no fields' => $FORM, '&&'],
                  ['only a file' => 'multipart/form-data; boundary=zz', multipart('zz', [bijlage => 'GIF89a', 'a.gif'])]) {
        my ($what, $type, $body) = @$case;
        my ($res, $mails) = post($script, type => $type, body => $body);
        is($res->{status}, 400, "$what: 400");
        like(page_of($res), qr/Het formulier was leeg/, "$what: says the form was empty");
        is(scalar @$mails, 0, "$what: no mail");
    }
};

subtest 'field names cannot forge lines; files are never mailed' => sub {
    my $script = generate(recipient => 'info@site.nl', required => '');
    my ($res, $mails) = post($script, body => urlencode("a\r\nBcc: x\@evil.nl\nc" => 'v', @ok));
    is(body_of($mails), "a Bcc: x\@evil.nl c: v\nemail: v\@voorbeeld.nl\nbericht: hallo\n", 'urlencoded: the breaks became blanks');
    my $head = sub { "--zz\r\nContent-Disposition: form-data; $_[0]\r\n" . ($_[1] || '') . "\r\n$_[2]\r\n" };
    my $body = $head->(qq{name="a\r\n Bcc: y\@evil.nl"}, '', 'v')
        . $head->("name=\"f1\"; filename*=UTF-8''secret.txt", '', 'SECRET1')
        . $head->('name="f2"; FILENAME = "x.txt"', '', 'SECRET2')
        . $head->('name="f3"', "Content-Type: multipart/mixed; boundary=yy\r\n", "--yy\r\n\r\nSECRET3\r\n--yy--")
        . $head->('name="email"', '', 'v@voorbeeld.nl') . "--zz--\r\n";
    ($res, $mails) = post($script, type => 'multipart/form-data; boundary=zz', body => $body);
    is($res->{status}, 200, 'multipart: sent');
    is(body_of($mails), "a Bcc: y\@evil.nl: v\nemail: v\@voorbeeld.nl\n", 'multipart: a folded name on one line, no file in the mail');
    ($res, $mails) = post($script, type => 'multipart/form-data; boundary=zz',
                          body => $head->(qq{name="a\nBcc: y\@evil.nl"}, '', 'v') . "--zz--\r\n");
    is($res->{status}, 400, 'multipart: a bare line break inside a name is refused');
    is(scalar @$mails, 0, 'multipart: and nothing is sent');
};

subtest 'a value that is not UTF-8 is read as Windows-1252' => sub {
    my $script = generate(recipient => 'info@site.nl', required => '');
    for my $case (['Ren%E9' => "Ren\x{E9}"], ['%80+%93x%94+%81' => "\x{20AC} \x{201C}x\x{201D} \x{81}"],
                  ['Ren%C3%A9' => "Ren\x{E9}"], ['%ED%A0%80' => "\x{ED}\x{A0}\x{20AC}"]) {
        my ($sent, $want) = @$case;
        my ($res, $mails) = post($script, body => "naam=$sent");
        is(body_of($mails), "naam: $want\n", "$sent arrives as typed");
    }
};

subtest 'escapes, line ends and bytes to repair, mixed in one value: the mail as typed' => sub {
    my $script = generate(recipient => 'info@site.nl', required => '');
    my @cases = (
        ['a%0Ab%0A'                              => "a\n  b\n  "],
        ['a%0A%0A%0Ab%0A%0A'                     => "a\n\n\n  b\n\n"],
        ['a' . ('%0A' x 8) . 'b%0A%0A%0A'        => "a" . ("\n" x 8) . "  b\n\n\n"],
        ["a\r\nb\r\rc%0D%0A%0D%0Ad"              => "a\n  b\n\n  c\n\n  d"],
        ['100%+zeker%2%zz%'                      => '100% zeker%2%zz%'],
        ['%%41%2541%4%31%g1%4'                   => '%A%41%41%g1%4'],
        ['a%00b%01c%7F%0Dd%09e'                  => "abc\n  d\te"],
        ['%E2%82x%0A'                            => "\xC3\xA2\xE2\x80\x9Ax\n  "],
        ['%c3%A9%C3%a9+%C3'                      => "\xC3\x83\xC2\xA9\xC3\x83\xC2\xA9 \xC3\x83"],
        # A NUL, escaped or not, goes; but what stood around it was not UTF-8 for it.
        ['%C3%00%A9'                             => "\xC3\x83\xC2\xA9"],
        ["%C3\0%A9"                             => "\xC3\x83\xC2\xA9"],
        ["x%0A%0Ay\r\n%zz%C3%A9%0D%0A%0A\n"      => "x\n\n  y\n  %zz\xC3\xA9\n\n\n"],
        ["%0A\r\n%E2%82%AC%e2%82+%%0D\r%0a%0A"   => "\n\n  \xC3\xA2\xE2\x80\x9A\xC2\xAC\xC3\xA2\xE2\x80\x9A %\n\n\n"],
    );
    for my $case (@cases) {
        my ($sent, $want) = @$case;
        my ($res, $mails) = post($script, body => "naam=$sent");
        my $raw = @$mails ? $mails->[0]{raw} : '';
        is(substr($raw, index($raw, "\n\n") + 2), "naam: $want\n", "naam=$sent");
    }
};

subtest 'the sending budget counts the list of the last hour, however long, as written or not' => sub {
    my $now = time;
    my @recent = map { $now - 3000 + int($_ / 4) } 0 .. 9_999;
    # The list before the post, the budget, the status and the times kept after it.
    my @cases = (
        ['three of the hour'                   => [map { $now - $_ } 30, 20, 10], 3, 202, 3],
        ['two of the hour after many older'    => [(map { $now - 7200 + $_ } 0 .. 1999), $now - 20, $now - 10], 3, 200, 3],
        ['times to come'                       => [$now - 10, map { $now + 600 } 1 .. 3], 3, 200, 2],
        ['an hour full among ten thousand'     => [@recent], 10_000, 202, 10_000],
        ['one left among ten thousand'         => [@recent[1 .. 9_999]], 10_000, 200, 10_000],
        ['all older but the last'              => [(map { $now - 4000 + $_ } 0 .. 99), $now - 5], 2, 200, 2],
    );
    for my $case (@cases) {
        my ($what, $times, $budget, $status, $kept) = @$case;
        my $script = generate(recipient => 'info@site.nl', MAILS_PER_HOUR => $budget);
        my $file = private_dir_of($script) . '/sent';
        post($script, method => 'GET', body => '');
        spew($file, join '', map { "$_\n" } @$times);
        chmod 0600, $file;
        my ($res) = post($script, body => urlencode(@ok));
        is($res->{status}, $status, "$what: status $status");
        my @after = split /\n/, slurp($file);
        is(scalar @after, $kept, "$what: $kept times kept");
        is_deeply([grep { $_ > $now - 3600 && $_ <= time } @after], \@after, "$what: only times of the last hour kept");
    }

    # A list not as the script writes it (out of order, a line cut short, one not a time):
    # what is not a time of the hour goes, and the rest counts.
    my $script = generate(recipient => 'info@site.nl', MAILS_PER_HOUR => 3);
    my $file = private_dir_of($script) . '/sent';
    post($script, method => 'GET', body => '');
    for my $list ([($now - 5) . "\n" . ($now - 50) . "\nx\n\n" . ($now - 30) . "\n17", 202],
                  [($now - 5) . "\n12\n" . ($now - 50) . "\n", 200]) {
        my ($text, $status) = @$list;
        spew($file, $text);
        chmod 0600, $file;
        my ($res) = post($script, body => urlencode(@ok));
        is($res->{status}, $status, "a list out of order: status $status");
        my @after = split /\n/, slurp($file);
        is_deeply(\@after, [sort { $a <=> $b } @after], 'written back in order');
        is(scalar(grep { $_ > $now - 3600 } @after), scalar @after, 'only times of the last hour');
    }
};

subtest 'a list whose old tail cannot be cut off still counts in order' => sub {
    # A perl whose truncate always fails, as on a file system that refuses it.
    my $dir = File::Temp::tempdir(CLEANUP => 1);
    spew("$dir/NoTruncate.pm", "package NoTruncate;\nBEGIN { *CORE::GLOBAL::truncate = sub { \$! = 5; return 0 } }\n1;\n");
    my $now = time;
    my $script = generate(recipient => 'info@site.nl', MAILS_PER_HOUR => 3);
    my $file = private_dir_of($script) . '/sent';
    post($script, method => 'GET', body => '');
    # Many older times and two of this hour: the post writes back a shorter list.
    spew($file, join '', map { "$_\n" } (map { $now - 7200 + $_ } 0 .. 499), $now - 30, $now - 20);
    chmod 0600, $file;
    post($script, body => urlencode(@ok), perl => ["-I$dir", '-MNoTruncate']);
    my @left = grep { length } split /\n/, slurp($file);
    is_deeply(\@left, [sort { $a <=> $b } @left], 'what is left reads in order');
    is(scalar(grep { $_ < $now - 3600 } @left), 0, 'no older time after the new ones');
    # The next post sees the two of the hour and the one the failed post may have noted.
    my ($res) = post($script, body => urlencode(@ok));
    is($res->{status}, 202, 'the hour is full: the budget counted every time of it');
};

subtest 'a client that stalls gets 408 and nothing is sent' => sub {
    my $script = generate(recipient => 'info@site.nl', READ_TIMEOUT => 1);
    my $body = urlencode(@ok);
    clear_mails();
    pipe(my $read, my $write) or die $!;
    my $pid = fork // die $!;
    if (!$pid) {
        close $read;
        syswrite $write, substr($body, 0, 5);
        sleep 4;
        exit 0;
    }
    close $write;
    my $res = run_cgi($script, type => $FORM, body => '', length => length $body, stdin => $read);
    close $read;
    kill 'TERM', $pid;
    waitpid $pid, 0;
    is($res->{status}, 408, 'status 408');
    like(page_of($res), qr/niet op tijd/, 'says so in Dutch');
    is(scalar(mails()), 0, 'no mail');
};

subtest 'sending budget: an hour\'s mails, replies included; then the spool, then 503' => sub {
    my $script = generate(recipient => 'info@site.nl', reply => 1, replysubject => 'r', replymessage => 'm',
                          MAILS_PER_HOUR => 3);
    my @statuses;
    my $sent = 0;
    for my $n (1 .. 3) {
        my ($res, $mails) = post($script, body => urlencode(email => "v$n\@voorbeeld.nl", bericht => "b$n"));
        push @statuses, $res->{status};
        $sent += @$mails;
    }
    is_deeply(\@statuses, [200, 200, 202], 'form mail, reply, form mail, then the budget is spent');
    is($sent, 3, 'three mails left: form, reply, form (no reply for the second visitor)');
    my %spool = spooled($script);
    is(scalar keys %spool, 1, 'the third form mail waits in the spool');
    like((values %spool)[0], qr/^bericht: b3$/m, 'it is that mail');

    set_setting($script, 'SPOOL_LIMIT', 0);
    my ($res, $mails) = post($script, body => urlencode(email => 'v4@voorbeeld.nl', bericht => 'b4'));
    is($res->{status}, 503, 'spool full as well: 503');
    like(page_of($res), qr/probeer het later opnieuw/, 'asks to try again later');
    is(scalar @$mails, 0, 'nothing sent');
    like($res->{stderr}, qr/\A[^\n]*budget[^\n]*\n\z/, 'one line on STDERR');

    # An entry older than an hour no longer counts, and the file stays small.
    my $file = private_dir_of($script) . '/sent';
    spew($file, join('', map { (time - 3601 - $_) . "\n" } 1 .. 50) . (time - 10) . "\n");
    ($res, $mails) = post($script, body => urlencode(@ok));
    is($res->{status}, 200, 'old entries pruned: sent again');
    is(scalar(split /\n/, slurp($file)), 3, 'only the entries of the last hour are kept (the one before, the form mail, the reply)');
};

subtest 'one reply per visitor address a day, counted without keeping the address' => sub {
    my $script = generate(recipient => 'info@site.nl', reply => 1, replysubject => 'r', replymessage => 'm');
    my @mails_per_post;
    for my $email ('jan@voorbeeld.nl', 'JAN@Voorbeeld.nl', 'piet@voorbeeld.nl', 'jan@voorbeeld.nl') {
        my ($res, $mails) = post($script, body => urlencode(email => $email, bericht => 'x'));
        push @mails_per_post, scalar @$mails;
    }
    is_deeply(\@mails_per_post, [2, 1, 2, 1], 'a second post from an address gets no second reply');
    my $dir = private_dir_of($script);
    my $kept = join '', map { slurp("$dir/$_") } grep { -f "$dir/$_" } qw(sent replies key);
    unlike($kept, qr/jan|piet|voorbeeld/i, 'no address in the private folder');
    my $replies = slurp("$dir/replies");
    spew("$dir/replies", join '', map { s/\A\d+/time - 86_401/er . "\n" } split /\n/, $replies);
    my ($res, $mails) = post($script, body => urlencode(email => 'jan@voorbeeld.nl', bericht => 'x'));
    is(scalar @$mails, 2, 'a day later the address gets a reply again');
};

subtest 'the private folder: made with mode 0700; when unusable the form works and STDERR says why' => sub {
    my $home = (getpwuid $>)[7];
    # A name of this run's own: other test runs on the machine use the same home folder.
    my $script = generate(recipient => 'info@site.nl', private => undef, title => "standaardmap$$",
                          perl => '#!/usr/bin/perl -T');
    my $default = "$home/.vantrel-standaardmap$$";
    ok(!-e $default, 'no folder before') or return;
    my ($res, $mails) = post($script, body => urlencode(@ok));
    is($res->{status}, 200, 'sent');
    ok(-d $default, 'made in the home folder of the user the script runs as, named after the script');
    is((stat $default)[2] & 07777, 0700, 'mode 0700');
    unlink glob("$default/*");
    rmdir $default or diag "$default: $!";

    my $file = generate(recipient => 'info@site.nl', PRIVATE_DIR => q{'/dev/null'});
    my $missing = generate(recipient => 'info@site.nl', PRIVATE_DIR => q{'/nonexistent/a/b'}, MAILS_PER_HOUR => 0);
    for my $case (['a file' => $file], ['a folder that cannot be made' => $missing]) {
        my ($what, $s) = @$case;
        ($res, $mails) = post($s, body => urlencode(@ok));
        is($res->{status}, 200, "$what: the form still works");
        is(scalar @$mails, 1, "$what: the mail goes, the budget is not enforced");
        like($res->{stderr}, qr/\A[^\n]*private folder[^\n]*\n\z/, "$what: one line on STDERR says why");
    }
};

subtest 'the budget holds under parallel posts' => sub {
    my $script = generate(recipient => 'info@site.nl', MAILS_PER_HOUR => 5);
    clear_mails();
    my @pids;
    for my $n (1 .. 12) {
        my $pid = fork // die $!;
        if (!$pid) {
            my $res = run_cgi($script, type => $FORM, body => urlencode(@ok, n => $n));
            exit($res->{status} == 200 ? 0 : $res->{status} == 202 ? 1 : 2);
        }
        push @pids, $pid;
    }
    my %outcome;
    for (@pids) { waitpid $_, 0; $outcome{ $? >> 8 }++ }
    is($outcome{0}, 5, 'five sent');
    is($outcome{1}, 7, 'seven kept in the spool');
    is(scalar(mails()), 5, 'five mails');
};

subtest 'mails stay within twice the body, whatever it holds' => sub {
    my $script = generate(recipient => 'info@site.nl', required => '');
    my @shapes = (
        ['invalid bytes'         => 'bericht=' . ('%FF' x 300_000)],
        ['a long line, blanks at its end' => 'bericht=x' . ('+' x 900_000) . '%0Ay'],
        ['long lines of =' => 'bericht=' . ('%3D' x 300_000)],
        ['line breaks only' => 'bericht=' . ('%0A' x 300_000)],
        ['long mostly plain lines' => 'bericht=' . (('a' x 2000) . '%E9+') x 400],
        ['a long line of two-byte characters' => 'bericht=' . ('%C3%A9' x 160_000)],
    );
    for my $shape (@shapes) {
        my ($what, $body) = @$shape;
        my ($res, $mails) = post($script, body => $body);
        is($res->{status}, 200, "$what: sent");
        cmp_ok(length $mails->[0]{raw}, '<=', 2 * length($body) + 2000, "$what: mail within twice the body");
        my $mail = eval { parse_mail($mails->[0]{raw}) };
        ok($mail, "$what: well-formed") or diag $@;
    }
    # Raw bytes that are not UTF-8 (a browser never sends them so) grow as they become UTF-8:
    # three bytes each at most, and base64 on a long line makes four.
    my $raw = 'bericht=' . ("\x80" x 300_000);
    my ($res, $mails) = post($script, body => $raw);
    cmp_ok(length $mails->[0]{raw}, '<=', 4.1 * length($raw), 'raw Windows-1252 bytes: within four times the body and the line ends of base64');
    is(parse_mail($mails->[0]{raw})->{body}, "bericht: " . ("\x{20AC}" x 300_000) . "\n", 'and every one arrives');
};

done_testing;
