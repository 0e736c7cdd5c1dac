# The form as an author publishes it: posts from pages of other sites, the message box under
# the name the required fields give it, and no choice of recipient where there is none.
use strict;
use warnings;
use utf8;
use Test::More;
use JSON::PP ();
use MailerTest;

binmode Test::More->builder->$_, ':encoding(UTF-8)' for qw(output failure_output todo_output);

my $FORM = 'application/x-www-form-urlencoded';
my @ok = (email => 'jan@voorbeeld.nl', bericht => 'Hallo');

subtest 'a post from a page of another site: refused before anything is sent, unless it is listed' => sub {
    my $script = generate(recipient => 'info@site.nl', reply => 1, variable => 1, replysubject => 'r', replymessage => 'm',
                          ALLOWED_ORIGINS => q{'https://partner.nl'});
    my %site = (HTTP_HOST => 'www.site.nl');
    # [what, the request's headers, sent, the origin the refusal names (undef: a page without an address)]
    my @cases = (
        ['no Origin'                       => {%site}, 1],
        ['the script\'s own site'          => {%site, HTTP_ORIGIN => 'http://www.site.nl'}, 1],
        ['its own site behind an https proxy' => {%site, HTTP_ORIGIN => 'https://www.site.nl'}, 1],
        ['its own site, the port in Host'  => {HTTP_HOST => 'www.site.nl:443', HTTPS => 'on', HTTP_ORIGIN => 'https://www.site.nl'}, 1],
        ['its own site, no Host'           => {SERVER_NAME => 'www.site.nl', SERVER_PORT => '80', HTTP_ORIGIN => 'http://www.site.nl'}, 1],
        ['no Host, behind an https proxy'  => {SERVER_NAME => 'www.site.nl', SERVER_PORT => '80', HTTP_ORIGIN => 'https://www.site.nl'}, 1],
        ['a listed site'                   => {%site, HTTP_ORIGIN => 'https://partner.nl'}, 1],
        ['a hidden origin, a plain post'   => {%site, HTTP_ORIGIN => 'null', HTTP_SEC_FETCH_MODE => 'navigate'}, 1],
        ['an unlisted site'                => {%site, HTTP_ORIGIN => 'https://elders.nl'}, 0, 'https://elders.nl'],
        ['the same host, another port'     => {%site, HTTP_ORIGIN => 'http://www.site.nl:8080'}, 0, 'http://www.site.nl:8080'],
        ['a listed site\'s lookalike'      => {%site, HTTP_ORIGIN => 'https://partner.nl.elders.nl'}, 0, 'https://partner.nl.elders.nl'],
        ['a hidden origin, fetch'          => {%site, HTTP_ORIGIN => 'null', HTTP_SEC_FETCH_MODE => 'cors'}, 0],
        ['a forged origin'                 => {%site, HTTP_ORIGIN => 'https://x"><b>x</b>'}, 0],
    );
    my $n = 0;
    for my $case (@cases) {
        my ($what, $env, $sent, $origin) = @$case;
        for my $json (0, 1) {
            my $how = $json ? "$what, JSON" : $what;
            clear_mails();
            # A visitor of their own each time, from an address of their own: replies to one
            # address, and from one network address, are limited.
            my $res = run_cgi($script, type => $FORM, body => urlencode(email => 'v' . ++$n . '@voorbeeld.nl', bericht => 'x'),
                              env => { %$env, REMOTE_ADDR => "192.0.2.$n", ($json ? (HTTP_ACCEPT => 'application/json') : ()) });
            is(scalar(mails()), $sent ? 2 : 0, "$how: " . ($sent ? 'the form mail and the reply' : 'nothing sent'));
            next if $sent;
            is($res->{status}, 403, "$how: 403");
            my $message = $json ? eval { JSON::PP->new->utf8->decode($res->{body})->{message} } : page_of($res);
            like($message, qr/Er is niets verzonden/, "$how: says nothing was sent");
            if (defined $origin) {
                like($message, qr/zet \Q$origin\E in \$ALLOWED_ORIGINS/, "$how: names the fix");
                is($res->{headers}{'access-control-allow-origin'}, $origin, "$how: which that page may read");
            }
            else {
                like($message, qr/pagina zonder eigen adres/, "$how: says the page has no address");
                ok(!exists $res->{headers}{'access-control-allow-origin'}, "$how: no CORS header");
                unlike($res->{body}, qr/<b>x/, "$how: nothing of it shown");
            }
        }
    }
    # The body is not read: a refused post of any size or type is answered at once.
    my $res = run_cgi($script, type => 'multipart/form-data; boundary=x', body => 'x' x 10, length => 2_000_000,
                      env => { %site, HTTP_ORIGIN => 'https://elders.nl' });
    is($res->{status}, 403, 'a large multipart post: refused all the same');
};

subtest 'the message box: named as the required fields name it, else in the script\'s language' => sub {
    for my $case (['email,bericht' => 'nl', 'bericht'], ['email,message' => 'nl', 'message'],
                  ['email,name' => 'en', 'message'], ['email,name' => 'nl', 'bericht'],
                  ['message,bericht' => 'nl', 'message', 'bericht']) {
        my ($required, $language, $box, $other) = @$case;
        my $what = "'$required', $language";
        my $script = generate(recipient => 'info@site.nl', required => $required, LANGUAGE => "'$language'");
        my $form = page_of(run_cgi($script, method => 'GET', type => undef, env => { HTTP_ACCEPT_LANGUAGE => 'en' }));
        my @boxes = $form =~ /<textarea [^>]*name="([^"]+)"/g;
        is_deeply(\@boxes, [$box], "$what: the message box is '$box'");
        my @inputs = $form =~ /<input type="text" [^>]*name="([^"]+)"/g;
        is_deeply([grep { $_ ne 'name' && $_ ne 'leeg_laten' } @inputs], [defined $other ? $other : ()],
                  "$what: " . (defined $other ? "'$other' as a field of its own" : 'no one-line field beside it'));
        like($form, qr{<label for="[^"]+">Message[ <]}, "$what: labelled Message");
        next unless $required =~ /\b$box\b/;
        my $again = post_form($script, email => 'jan@voorbeeld.nl', form_lang => 'en');
        like(page_of($again), qr/Please fill in these fields: Message[.,]/, "$what: a missing message named by its label");
        clear_mails();
        post_form($script, email => 'jan@voorbeeld.nl', $box => 'Hallo', (defined $other ? ($other => 'x') : ()));
        like(parse_mail((mails())[0]{raw})->{body}, qr/^$box: Hallo$/m, "$what: mailed under its name");
    }
};

subtest 'a variable recipient with one address: no choice, and the address is not published' => sub {
    my $one = generate(recipient => 'enig@site.nl', variable => 1, reply => 1, replysubject => 'r', replymessage => 'm');
    my $page = page_of(run_cgi($one, method => 'GET', type => undef));
    unlike($page, qr/<select|name="to"/, 'no "To" choice');
    unlike($page, qr/enig\@site\.nl/, 'the address is nowhere on the page');
    unlike(page_of(run_cgi($one, method => 'GET', type => undef, env => { QUERY_STRING => 'install' })), qr/enig\@site\.nl/,
           'nor in the form to copy');
    clear_mails();
    is(post_form($one, @ok)->{status}, 200, 'the form as served: sent');
    is(parse_mail((mails())[0]{raw})->{headers}{to}[0], 'enig@site.nl', 'to the one address');
    my $two = generate(recipient => 'a@site.nl,b@site.nl', variable => 1, reply => 1, replysubject => 'r', replymessage => 'm');
    like(page_of(run_cgi($two, method => 'GET', type => undef)), qr/<select [^>]*name="to"/, 'two addresses: the choice');
};

done_testing;
