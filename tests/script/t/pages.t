# The pages the visitor sees: thanks, missing fields, the home-page link, values shown again.
use strict;
use warnings;
use Test::More;
use File::Temp ();
use MailerTest;

my $header = slurp(data_dir() . '/header.txt');
my $footer = slurp(data_dir() . '/footer.txt');

sub tidy_clean {
    my ($res, $what) = @_;
    my $file = File::Temp->new(SUFFIX => '.html');
    print {$file} $res->{body};
    close $file;
    my $report = `tidy -q -e $file 2>&1`;
    is($? >> 8, 0, "$what: valid HTML by tidy") or diag $report;
}

sub framed {
    my ($res, $what) = @_;
    is($res->{headers}{'content-type'}, 'text/html; charset=UTF-8', "$what: HTML in UTF-8");
    is(index($res->{body}, $header), 0, "$what: starts with the page header");
    like($res->{body}, qr/\Q$footer\E\z/, "$what: ends with the page footer");
    is($res->{stderr}, '', "$what: nothing on STDERR");
}

subtest 'thanks page: header, escaped thanks text, home link, footer' => sub {
    my $script = generate(recipient => 'info@site.nl', thanks => q{Dank & tot "ziens" <b>nu</b> 'ok' $0 @INC});
    clear_mails();
    my $res = post_form($script, email => 'v@voorbeeld.nl', bericht => 'x');
    is($res->{status}, 200, 'status 200');
    framed($res, 'thanks');
    like($res->{body}, qr{<p>Dank &amp; tot "ziens" &lt;b&gt;nu&lt;/b&gt; 'ok' \$0 \@INC</p>},
         'the thanks text shown as text');
    like($res->{body}, qr{<a href="https://www\.example\.com">Terug naar de homepage</a>}, 'link to the designed home page');
    unlike($res->{body}, qr/<table/, 'values not shown again when off');
    tidy_clean($res, 'thanks');
};

subtest 'home page typed with or without a scheme gives a working link' => sub {
    for my $case (['www.site.nl'              => 'http://www.site.nl'],
                  ['http://www.site.nl/'      => 'http://www.site.nl/'],
                  ['https://www.site.nl/a?b=1&c=2' => 'https://www.site.nl/a?b=1&amp;c=2'],
                  ['HTTPS://Site.nl'          => 'HTTPS://Site.nl'],
                  ['  site.nl/"x"  '          => 'http://site.nl/&quot;x&quot;'],
                  ['javascript:alert(1)'      => 'http://javascript:alert(1)']) {
        my ($typed, $href) = @$case;
        my $script = generate(recipient => 'info@site.nl', homepage => $typed);
        my $res = post_form($script, email => 'v@voorbeeld.nl', bericht => 'x');
        my @links = $res->{body} =~ /<a href="([^"]*)"/g;
        is_deeply(\@links, [$href], "'$typed' links to $href");
    }
    my $none = post_form(generate(recipient => 'info@site.nl', homepage => ''), email => 'v@voorbeeld.nl', bericht => 'x');
    unlike($none->{body}, qr/<a /, 'no home page: no link');
    clear_mails();
};

subtest 'required fields: as typed in the program' => sub {
    # The visitor reads the fields by their labels; a field of the author's own by its name.
    for my $case (['email,bericht'          => [qw(email bericht)], 'E-mail, Bericht'],
                  [q{'email','name'}        => [qw(email name)], 'E-mail, Naam'],
                  [q{ "email" , 'naam',,bericht } => [qw(email naam bericht)], 'E-mail, naam, Bericht'],
                  [''                       => []]) {
        my ($typed, $names, $labels) = @$case;
        my $script = generate(recipient => 'info@site.nl', required => $typed);
        clear_mails();
        my $res = post_form($script, overig => 'x', bericht => " \r\n\t");
        if (!@$names) {
            is($res->{status}, 200, "'$typed': nothing required, sent");
            next;
        }
        is($res->{status}, 400, "'$typed': missing fields refused");
        like(page_of($res), qr/Vul deze velden nog in: \Q$labels\E\./, "'$typed': every missing or blank field listed");
        my @marked = $res->{body} =~ m{<(?:input|textarea)\b[^>]*\bname="([^"]+)"[^>]*\baria-invalid="true"}g;
        is_deeply([sort @marked], [sort @$names], "'$typed': and each marked in the form");
        is(scalar(mails()), 0, "'$typed': no mail");
        clear_mails();
        my $ok = post_form($script, map { ($_ => 'gevuld@voorbeeld.nl') } @$names);
        is($ok->{status}, 200, "'$typed': all filled, sent");
        is(scalar(mails()), 1, "'$typed': one mail");
    }
};

subtest 'missing-fields page: framed, Dutch, no mail' => sub {
    my $script = generate(recipient => 'info@site.nl');
    my $res = post_form($script, name => 'x');
    framed($res, 'missing');
    like($res->{body}, qr/Niet alle verplichte velden zijn ingevuld/, 'says so in Dutch');
    unlike($res->{body}, qr/<table/, 'values not shown again when off');
    tidy_clean($res, 'missing');
};

subtest 'show values again: on the thanks page and the missing-fields page, escaped' => sub {
    my $script = generate(recipient => 'info@site.nl', show => 1);
    like(slurp($script), qr/= '1';\nmy \$SHOW_ON_MISSING = '1';/, 'both flags set');
    clear_mails();
    my @sent = (naam => q{<script>alert("x")</script>}, email => 'v@voorbeeld.nl',
                bericht => "regel & 1\nregel 2 'é'", '<b onclick=x>' => 'veld');
    my $thanks = post_form($script, @sent);
    is($thanks->{status}, 200, 'sent');
    ok(eval { page_of($thanks); 1 }, 'the page is valid UTF-8');
    my @rows = $thanks->{body} =~ m{<tr><th>(.*?)</th><td>(.*?)</td></tr>}gs;
    is_deeply(\@rows, ['naam', '&lt;script&gt;alert("x")&lt;/script&gt;', 'email', 'v@voorbeeld.nl',
                       'bericht', "regel &amp; 1\nregel 2 'é'", '&lt;b onclick=x&gt;', 'veld'],
              'every field shown, in order, HTML-escaped (quotes need no escape in text)');
    unlike($thanks->{body}, qr/<script>|<b onclick/, 'no visitor markup survives');
    tidy_clean($thanks, 'thanks with values');

    my $missing = post_form($script, naam => '<i>Jan</i>', bericht => '');
    is($missing->{status}, 400, 'missing email refused');
    like($missing->{body}, qr{<tr><th>naam</th><td>&lt;i&gt;Jan&lt;/i&gt;</td></tr>}, 'typed values shown again');
    tidy_clean($missing, 'missing with values');
    clear_mails();
};

subtest 'the served form, the installation page and a refusal of another site: framed, valid HTML' => sub {
    my $script = generate(recipient => 'info@site.nl,verkoop@site.nl', variable => 1, reply => 1, replysubject => 'r',
                          replymessage => 'm', required => 'email,bericht,telefoon');
    for my $case (['the served form' => method => 'GET', type => undef],
                  ['the installation page' => method => 'GET', type => undef, env => { QUERY_STRING => 'install' }],
                  ['a refusal' => type => 'application/x-www-form-urlencoded', body => 'email=v%40voorbeeld.nl',
                   env => { HTTP_ORIGIN => 'https://elders.nl' }]) {
        my ($what, %req) = @$case;
        my $res = run_cgi($script, %req);
        framed($res, $what);
        tidy_clean($res, $what);
    }
};

subtest 'an edited header and footer frame every page' => sub {
    my $h = qq{<!DOCTYPE html>\n<html lang="nl"><head><meta charset="UTF-8"><title>It's \$5 \@home \\o/</title></head><body><div class="eigen">};
    my $f = q{</div><p>© 'wij' "$jaar"</p></body></html>};
    my $script = generate(recipient => 'info@site.nl', header => $h, footer => $f);
    for my $req ([thanks => email => 'v@voorbeeld.nl', bericht => 'x'], [missing => name => 'x']) {
        my ($what, @pairs) = @$req;
        my $res = post_form($script, @pairs);
        is(index($res->{body}, $h), 0, "$what: the edited header, exactly");
        like($res->{body}, qr/\Q$f\E\z/, "$what: the edited footer, exactly");
    }
    clear_mails();
};

done_testing;
