# The template as the program's Save needs it, and the generated scripts as perl sees them.
use strict;
use warnings;
use Test::More;
use File::Temp ();
use MailerTest;

my $template = slurp(data_dir() . '/mailer.cgi');
my $header   = slurp(data_dir() . '/header.txt');
my $footer   = slurp(data_dir() . '/footer.txt');

my $sample_recipient = 'webmaster\@example.com';
my $var_statement    = '$recipient = "webmaster\@example.com";';
my @placeholders = ('Form Results', 'BDank u wel voor uw medewerking.', '#!/usr/bin/perl', '12.0',
                    '/usr/sbin/sendmail', 'www.example.com', 'a090', 'b090', 'c090', q{'email','name'},
                    'a080', 'a070');

sub count_of {
    my ($text, $needle) = @_;
    my $n = 0;
    my $at = -1;
    $n++ while ($at = index($text, $needle, $at + 1)) >= 0;
    return $n;
}

subtest 'the template holds what the rows search for, once and in its place' => sub {
    is(count_of($template, $header), 1, 'header.txt stands once, whole');
    is(count_of($template, $footer), 1, 'footer.txt stands once, whole');
    is(count_of($template, $_), 1, "'$_' stands once") for @placeholders;
    is(index($template, '#!/usr/bin/perl'), 0, 'the perl line is the first line');
    is(count_of($template, $sample_recipient), 2, 'the sample recipient stands in its slot and in the statement');
    is(count_of($template, $var_statement), 1, 'the recipient statement stands once');
    cmp_ok(index($template, $sample_recipient), '<', index($template, $var_statement),
           'row 3 takes the slot before the statement, leaving the statement whole for row 4');
    for my $part ([header => $header], [footer => $footer]) {
        my @inside = grep { index($part->[1], $_) >= 0 } @placeholders, $sample_recipient;
        is_deeply(\@inside, [], "$part->[0].txt holds no placeholder");
    }
    like($template, qr/\n__DATA__\n.*\n\}\n\n# --- End of the script: [^\n]* ---\n\z/s,
         'the code compiled on first use and the last line end the template, so the extra line end is harmless');
    unlike($template, qr/\r/, 'plain LF line ends');
};

subtest 'header and footer make a valid HTML5 page' => sub {
    like($header, qr/\A<!DOCTYPE html>\n<html lang="nl">/, 'opens an HTML5 document');
    like($header, qr/<meta charset="UTF-8">/i, 'declares UTF-8');
    like($header, qr/<style>.+<\/style>/s, 'brings its own style');
    like($footer, qr{</body>\s*</html>\s*\z}, 'footer closes the page');
    my $page = "$header<p>inhoud</p>\n$footer";
    my $file = File::Temp->new(SUFFIX => '.html');
    print {$file} $page;
    close $file;
    my $report = `tidy -q -e $file 2>&1`;
    is($? >> 8, 0, 'tidy finds neither errors nor warnings') or diag $report;
};

# Every combination the program can write must compile cleanly, with and without taint mode.
my @combinations = (
    [defaults        => ()],
    [reply           => (reply => 1, replysubject => 'Bedankt', replymessage => 'We lezen uw bericht snel.')],
    [show_values     => (show => 1)],
    [variable        => (variable => 1, reply => 1, recipient => 'a@site.nl,b\@site.nl')],
    [hostile_values  => (recipient => q{info\@site.nl}, subject => q{It's "$HOME" @ARGV \ `id` ${\ die}},
                         thanks => q{Tot ziens & <b>"bedankt"</b> $0 @INC \\}, version => q{'"$},
                         homepage => q{www.site.nl/?a='b'&c="$d"}, required => q{'email','name'},
                         reply => 1, replysubject => q{Re: "$x" @y \n}, replymessage => q{It's @{[ `id` ]} \\},
                         show => 1)],
    [placeholder_in_values => (recipient => 'a090@site.nl', subject => 'c090 a070 12.0',
                               thanks => 'www.example.com', reply => 1, replysubject => 'a080')],
    [empty_texts     => (recipient => '', subject => '', thanks => '', version => '', homepage => '',
                         required => '', header => '', footer => '')],
    [custom_page     => (header => qq{<!DOCTYPE html><html><head><title>It's \$5 \@home</title></head>\n<body>VANTREL_PAGE_FOOTER_END},
                         footer => q{</body></html>})],
    [taint           => (perl => '#!/usr/bin/perl -T', recipient => 'info@site.nl')],
);

for my $c (@combinations) {
    my ($name, %values) = @$c;
    subtest "perl -c: $name" => sub {
        my $script = generate(%values);
        my $taint_line = ($values{perl} || '') =~ /-T/;
        for my $flags ($taint_line ? (['-T']) : ([], ['-T'])) {
            my $out = `perl @$flags -c $script 2>&1`;
            is($out, "$script syntax OK\n", "perl @$flags -c: compiles without a word of warning");
            # perl -c leaves out the code kept for uncommon requests; a refused request
            # compiles the parts it needs.
            my $res = run_cgi($script, method => 'PUT', perl => $flags);
            is($res->{status}, 405, "perl @$flags, a PUT: refused");
            is($res->{stderr}, '', "perl @$flags: the code compiled on demand runs without a word of warning");
        }
        my $text = slurp($script);
        like($text, qr/\n\}\n\n# --- End of the script: [^\n]* ---\n\r\n\z/,
             'ends with the code compiled on first use, the last line and the line end of the Save');
        ok(-x $script, 'the Save made it executable');
    };
}

subtest 'a warning in the code compiled on first use names its line in the saved script' => sub {
    # A sub in the first part kept after __DATA__, ones further on and one in the last part,
    # each with the request that reaches it; what the script wrote on STDERR.
    my @cases = (
        [request_fields => sub { run_cgi($_[0], method => 'GET')->{stderr} }],
        [empty_page => sub { run_cgi($_[0], type => 'application/x-www-form-urlencoded', body => '&&')->{stderr} }],
        [checked_token => sub {
            run_cgi($_[0], type => 'application/x-www-form-urlencoded', body => 'a=b&form_time=1')->{stderr} }],
        [shell => sub { (run_shell($_[0]))[0] }],
    );
    for my $case (@cases) {
        my ($sub, $run) = @$case;
        my $script = generate(recipient => 'info@site.nl');
        my @lines = split /^/, slurp($script);
        my ($at) = grep { $lines[$_] =~ /^sub \Q$sub\E \{/ } 0 .. $#lines;
        ok(defined $at, "$sub: found") or next;
        splice @lines, $at + 1, 0, "    my \$unused = undef . 'x';\n";
        spew($script, join '', @lines);
        like($run->($script), qr/ at \Q$script\E line @{[$at + 2]}\.\n/, "$sub: the line of the warning");
    }
};

done_testing;
