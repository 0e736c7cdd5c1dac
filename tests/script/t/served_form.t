# The form the script serves at its own address, posted back as a browser would; the time
# token; JSON for forms sent by JavaScript, with CORS for listed origins; the author's own
# thanks page; and the visitor's language.
use strict;
use warnings;
use utf8;
use Test::More;
use Digest::SHA ();
use JSON::PP ();
use MailerTest;

binmode Test::More->builder->$_, ':encoding(UTF-8)' for qw(output failure_output todo_output);

my $FORM = 'application/x-www-form-urlencoded';

sub get_form {
    my ($script, %env) = @_;
    return run_cgi($script, method => 'GET', type => undef, body => '', env => \%env);
}

sub unescape {
    my ($text) = @_;
    $text =~ s/&quot;/"/g;
    $text =~ s/&lt;/</g;
    $text =~ s/&gt;/>/g;
    $text =~ s/&amp;/&/g;
    return $text;
}

# The first form of a page, as a browser reads it: its action and its controls in order,
# each { name, kind, value, required, id, options, attributes }.
sub parse_form {
    my ($html) = @_;
    my ($form) = $html =~ m{(<form\b.*?</form>)}s or return;
    my ($action) = $form =~ /<form\b[^>]*\baction="([^"]*)"/;
    my @controls;
    while ($form =~ m{<(input|textarea|select)\b([^>]*)>(?:(.*?)</\1>)?}gs) {
        my ($tag, $attributes, $inner) = ($1, $2, $3);
        my %a = map { $_->[0] => unescape(defined $_->[1] ? $_->[1] : '') }
            map { [/\A([\w-]+)(?:="([^"]*)")?\z/] } $attributes =~ /([\w-]+(?:="[^"]*")?)/g;
        my @options = $tag eq 'select' ? map { unescape($_) } $inner =~ /<option[^>]*>([^<]*)</g : ();
        push @controls, { %a, kind => $tag eq 'input' ? $a{type} : $tag, options => \@options,
                          value => $tag eq 'textarea' ? unescape($inner) : $tag eq 'select' ? $options[0] : $a{value} };
    }
    return { action => $action, controls => \@controls, form => $form };
}

# What a person types into each visible field; hidden fields and the trap stay as served.
sub filled_in {
    my ($form, %typed) = @_;
    my @pairs;
    for my $c (@{ $form->{controls} }) {
        next unless defined $c->{name};
        my $value = $c->{kind} eq 'hidden' || $c->{tabindex} ? $c->{value}
                  : exists $typed{ $c->{name} } ? $typed{ $c->{name} }
                  : $c->{kind} eq 'email' ? 'jan@voorbeeld.nl'
                  : $c->{kind} eq 'select' ? $c->{value}
                  : "ingevuld $c->{name}";
        push @pairs, $c->{name} => $value;
    }
    return @pairs;
}

sub json_of {
    my ($res) = @_;
    return eval { JSON::PP->new->decode($res->{body}) };
}

# Every combination of the settings that changes the form: served, then posted back unchanged
# as a person fills it in, after the time a person needs.
subtest 'the served form, posted back unchanged, works in every combination of the settings' => sub {
    my @cases;
    for my $reply (0, 1) {
        for my $show (0, 1) {
            for my $required ('email,bericht', 'telefoon,email', '') {
                my $variable = $reply;    # the program checks both together
                push @cases, ["reply $reply, show $show, required '$required'",
                    recipient => $variable ? 'info@site.nl,verkoop@site.nl' : 'info@site.nl', reply => $reply,
                    variable => $variable, show => $show, required => $required,
                    ($reply ? (replysubject => 'Bedankt', replymessage => 'Tot snel.') : ())];
            }
        }
    }
    my %served;
    for my $case (@cases) {
        my ($what, %values) = @$case;
        my $script = generate(%values);
        my $res = get_form($script);
        is($res->{status}, 200, "$what: served");
        my $form = parse_form($res->{body});
        ok($form, "$what: a form") or next;
        $served{$what} = [$script, $form, \%values];
    }
    sleep 3;
    for my $case (@cases) {
        my ($what) = @$case;
        my ($script, $form, $values) = @{ $served{$what} || next };
        is($form->{action}, '/cgi-bin/form.cgi', "$what: posts to the script's own address");
        like($form->{form}, qr/<form method="post" accept-charset="UTF-8"/, "$what: post, in UTF-8");
        my %controls = map { ($_->{name} => $_) } grep { defined $_->{name} } @{ $form->{controls} };
        my @required = grep { length } split /,/, $values->{required};
        for my $name (@required) {
            ok($controls{$name} && exists $controls{$name}{required}, "$what: $name is there and required");
        }
        is($controls{email}{kind}, 'email', "$what: the e-mail field is type=email");
        is($controls{email}{autocomplete}, 'email', "$what: with autocomplete=email");
        is($controls{bericht}{kind}, 'textarea', "$what: the message is a text area");
        is(!!$controls{to}, !!$values->{variable}, "$what: a choice of recipient only when variable");
        is_deeply($controls{to}{options}, ['info@site.nl', 'verkoop@site.nl'], "$what: among the site's addresses")
            if $values->{variable};
        is($controls{leeg_laten}{tabindex}, '-1', "$what: the trap field skipped by Tab");
        is($controls{leeg_laten}{autocomplete}, 'off', "$what: and never filled in by the browser");
        like($form->{form}, qr/<div style="position: absolute; left: -10000px;" aria-hidden="true">\s*<label>[^<]*<input type="text" name="leeg_laten"/,
             "$what: out of sight and not read out");
        is($controls{form_lang}{value}, 'nl', "$what: the language field");
        like($controls{form_time}{value}, qr/\A[0-9]+-[0-9a-f]{32}\z/, "$what: the time token");
        # Every visible control has a label of its own.
        for my $c (grep { $_->{kind} ne 'hidden' && !$_->{tabindex} } @{ $form->{controls} }) {
            like($form->{form}, qr/<label for="\Q$c->{id}\E">/, "$what: $c->{name} has its label");
        }
        clear_mails();
        my $res = post_form($script, filled_in($form));
        is($res->{status}, 200, "$what: the thanks page") or diag $res->{body};
        my @mails = mails();
        is(scalar @mails, $values->{reply} ? 2 : 1, "$what: the form mail" . ($values->{reply} ? ' and the reply' : ''));
        my $body = parse_mail($mails[0]{raw})->{body};
        unlike($body, qr/^(?:form_lang|form_time|leeg_laten):/m, "$what: the script's own fields are not mailed");
        like($body, qr/^bericht: ingevuld bericht$/m, "$what: what was typed is");
    }
};

subtest 'a post that misses a field or has a bad address: the form again, as typed, errors beside their fields' => sub {
    my $script = generate(recipient => 'info@site.nl', required => 'email,bericht,telefoon');
    my $form = parse_form(get_form($script)->{body});
    clear_mails();
    my $res = post_form($script, name => 'Jan <b>', email => 'geen adres', bericht => '', telefoon => '', extra => 'blijft');
    is($res->{status}, 400, '400');
    is(scalar(mails()), 0, 'nothing sent');
    my $again = parse_form($res->{body});
    my %c = map { ($_->{name} => $_) } grep { defined $_->{name} } @{ $again->{controls} };
    is($c{name}{value}, 'Jan <b>', 'what was typed is kept');
    is($c{email}{value}, 'geen adres', 'also the bad address');
    is($c{extra}{value}, 'blijft', 'and a field the served form does not have');
    for my $name (qw(email bericht telefoon)) {
        is($c{$name}{'aria-invalid'}, 'true', "$name: marked invalid");
        my $id = $c{$name}{'aria-describedby'};
        like($again->{form}, qr/<span class="fout" id="\Q$id\E">[^<]+<\/span>/, "$name: its error text tied to it");
    }
    ok(!exists $c{name}{'aria-invalid'}, 'a good field is not marked');
    like(page_of($res), qr/Vul deze velden nog in: Bericht, telefoon\. Het e-mailadres is niet geldig/, 'the errors said once above');
};

# What a post's token leads to: sent; dropped (a thanks page, nothing sent, one log line),
# for forged tokens only; again (the form again, as typed, asking to send once more).
subtest 'the time token: forged is a robot; too soon, too late or a second time gets the form again' => sub {
    my $script = generate(recipient => 'info@site.nl', required => '');
    my $form = parse_form(get_form($script)->{body});
    my $key = folder_key($script);
    my $token = sub { my ($t) = @_; "$t-" . substr(Digest::SHA::hmac_sha256_hex("form_time $t", $key), 0, 32) };
    my $replayed = $token->(time - 30);
    my @cases = (
        ['sent at once'          => $token->(time), 'again', qr/kwam sneller terug dan iemand het kan invullen/],
        ['a forged signature'    => (time - 60) . '-' . ('0' x 32), 'dropped'],
        ['a time to come'        => $token->(time + 3600), 'dropped'],
        ['two tokens'            => [$token->(time - 60), $token->(time - 60)], 'dropped'],
        ['not a token'           => 'morgen', 'dropped'],
        ['after 10 seconds'      => $token->(time - 10), 'sent'],
        ['a tab left open for a day' => $token->(time - 86_400), 'sent'],
        ['a tab left open for three days' => $token->(time - 3 * 86_400), 'again', qr/stond te lang open/],
        ['a token once'          => $replayed, 'sent'],
        ['the same token again'  => $replayed, 'again', qr/al een bericht verstuurd/],
        ['no token: a copied form' => undef, 'sent'],
    );
    for my $case (@cases) {
        my ($what, $value, $outcome, $said) = @$case;
        clear_mails();
        my @values = ref $value ? @$value : defined $value ? ($value) : ();
        my $res = post_form($script, name => 'Jan', email => 'jan@voorbeeld.nl', bericht => 'Hallo',
                            map { (form_time => $_) } @values);
        is(scalar(mails()), $outcome eq 'sent' ? 1 : 0, "$what: " . ($outcome eq 'sent' ? 'sent' : 'nothing sent'));
        if ($outcome eq 'again') {
            is($res->{status}, 400, "$what: the form again");
            my %c = map { ($_->{name} => $_) } grep { defined $_->{name} } @{ parse_form($res->{body})->{controls} };
            is($c{bericht}{value}, 'Hallo', "$what: as typed");
            like(page_of($res), $said, "$what: asking to send it once more");
            my $json = run_cgi($script, type => $FORM, env => { HTTP_ACCEPT => 'application/json' },
                               body => urlencode(email => 'jan@voorbeeld.nl', map { (form_time => $_) } @values));
            like($json->{body}, qr/"ok":false.*"reason":"token_/, "$what: JSON says why");
            next;
        }
        is($res->{status}, 200, "$what: the thanks page");
        like(page_of($res), qr/Uw e-mail is verstuurd!/, "$what: the usual thanks text");
        if ($outcome eq 'sent') { is($res->{stderr}, '', "$what: nothing logged") }
        else { like($res->{stderr}, qr/\A[^\n]*form_time[^\n]*\n\z/, "$what: one log line") }
    }

    # The form again keeps the time it was first served: fixing a field within a second sends.
    my $script_required = generate(recipient => 'info@site.nl', required => 'bericht');
    get_form($script_required);
    my $key2 = folder_key($script_required);
    my $old = (time - 20) . '-' . substr(Digest::SHA::hmac_sha256_hex('form_time ' . (time - 20), $key2), 0, 32);
    my $again = post_form($script_required, email => 'jan@voorbeeld.nl', form_time => $old);
    is($again->{status}, 400, 'a missing field: the form again');
    my ($carried) = map { $_->{value} } grep { ($_->{name} || '') eq 'form_time' } @{ parse_form($again->{body})->{controls} };
    is($carried, $old, 'with the token of the form as first served');
    clear_mails();
    post_form($script_required, email => 'jan@voorbeeld.nl', bericht => 'nu wel', form_time => $carried);
    is(scalar(mails()), 1, 'sent at once after that');
    my $without = generate(recipient => 'info@site.nl', required => '', private => undef, PRIVATE_DIR => q{'/nonexistent/map'});
    unlike(get_form($without)->{body}, qr/form_time/, 'without a private folder: no token in the form');
    clear_mails();
    post_form($without, email => 'jan@voorbeeld.nl', form_time => time . '-' . ('0' x 32));
    is(scalar(mails()), 1, 'and none checked');
};

# A second process signs with the key's states as the key file keeps them; a key file with
# the key alone, as earlier versions wrote it, signs the same.
subtest 'the key file: the key and its states, or the key alone' => sub {
    my $script = generate(recipient => 'info@site.nl', required => '');
    my $served = sub {
        my ($token) = map { $_->{value} } grep { ($_->{name} || '') eq 'form_time' } @{ parse_form(get_form($script)->{body})->{controls} };
        return $token;
    };
    $served->();
    my $file = private_dir_of($script) . '/key';
    like(slurp($file), qr/\A[0-9a-f]{64}\n[0-9a-f]{128}\n\z/, 'a new key file: the key, then its states');
    my $key = folder_key($script);
    for my $case (['with its states', 10], ['the key alone', 100]) {
        my ($form, $age) = @$case;
        if ($form eq 'the key alone') {
            spew($file, $key);
            chmod 0600, $file;
        }
        my ($time, $mark) = ($served->() || '') =~ /\A([0-9]+)-([0-9a-f]{32})\z/;
        is($mark, substr(Digest::SHA::hmac_sha256_hex("form_time $time", $key), 0, 32), "$form: the standard mark");
        clear_mails();
        my $old = time - $age;
        post_form($script, email => 'jan@voorbeeld.nl', bericht => 'Hallo',
                  form_time => "$old-" . substr(Digest::SHA::hmac_sha256_hex("form_time $old", $key), 0, 32));
        is(scalar(mails()), 1, "$form: a token signed with the key sends");
    }
};

# The list of used tokens costs about the same however long it is: lines that are no token of
# the time go from its start, and a full count is made only near its limit.
subtest 'the list of used tokens: its start kept clean, a use found anywhere, a full count at the limit' => sub {
    my $script = generate(recipient => 'info@site.nl', required => '');
    get_form($script);
    my $key = folder_key($script);
    my $file = private_dir_of($script) . '/tokens';
    my $signed = sub { my ($t) = @_; "$t-" . substr(Digest::SHA::hmac_sha256_hex("form_time $t", $key), 0, 32) };
    my $other = sub { my ($t, $n) = @_; sprintf '%d-%032x', $t, $n };
    my $list = sub { spew($file, join '', map { "$_\n" } @_); chmod 0600, $file };
    my $post = sub { clear_mails(); my $res = post_form($script, email => 'jan@voorbeeld.nl', bericht => 'Hallo', form_time => $_[0]); ($res, scalar mails()) };
    my $now = time;
    my ($used, $behind) = ($signed->($now - 3600), $other->($now - 3 * 86_400, 2));
    $list->($other->($now - 3 * 86_400, 1), 'geen token', $other->($now + 600, 3), $used, $behind);
    my $new = $signed->($now - 100);
    my ($res, $sent) = $post->($new);
    is_deeply([$sent, $res->{stderr}], [1, ''], 'a new token sends');
    is(slurp($file), "$used\n$behind\n$new\n", 'noted after the list without its start of no token of the time');
    ($res, $sent) = $post->($used);
    is_deeply([$res->{status}, $sent], [400, 0], 'a token noted before the end: the form again, nothing sent');

    spew($file, "$used\n" . substr($other->($now, 4), 0, 20));
    chmod 0600, $file;
    my $after_cut = $signed->($now - 200);
    $post->($after_cut);
    like(slurp($file), qr/\n\Q$after_cut\E\n\z/, 'after a last line cut short, a token on a line of its own');
    ($res, $sent) = $post->($after_cut);
    is($sent, 0, 'and found there again');

    my @full = map { $other->($now - 7200, $_) } 1 .. 10_000;
    $list->($used, @full[0 .. 4_999], map { $other->($now - 3 * 86_400, $_) } 1 .. 5_000);
    ($res, $sent) = $post->($signed->($now - 300));
    is_deeply([$sent, $res->{stderr}], [1, ''], 'at the limit, with 5,000 tokens gone by behind: counted out, noted');
    is(scalar(() = slurp($file) =~ /\n/g), 5_002, 'the list without them');
    $list->(@full);
    ($res, $sent) = $post->($signed->($now - 400));
    is($sent, 1, 'at the limit of tokens of the time: the message goes');
    like($res->{stderr}, qr/10000 used tokens are kept already/, 'the log says why it is not noted');
};

subtest 'JSON for every outcome, with the status the page would have' => sub {
    my $accept = { HTTP_ACCEPT => 'application/json' };
    my $script = generate(recipient => 'info@site.nl', required => 'email,bericht', MAILS_PER_HOUR => 1000);
    my $variable = generate(recipient => 'info@site.nl', variable => 1, reply => 1, replysubject => 'r', replymessage => 'm');
    my $spent = generate(recipient => 'info@site.nl', MAILS_PER_HOUR => 0);
    my $nobody = generate(recipient => '');
    my @ok = (email => 'jan@voorbeeld.nl', bericht => 'Hallo');
    my @cases = (
        ['sent'              => $script, [body => urlencode(@ok)], 200, { ok => JSON::PP::true, message => 'Uw e-mail is verstuurd!' }],
        ['kept in the spool' => $spent, [body => urlencode(@ok)], 202, { ok => JSON::PP::true }],
        ['a missing field'   => $script, [body => urlencode(email => 'jan@voorbeeld.nl')], 400, { ok => JSON::PP::false, missing => ['bericht'] }],
        ['a bad address'     => $script, [body => urlencode(email => 'jan', bericht => 'x')], 400, { ok => JSON::PP::false, missing => [], invalid => ['email'] }],
        ['an empty form'     => $script, [body => '&&'], 400, { ok => JSON::PP::false }],
        ['too many fields'   => $script, [body => join('&', map { "f$_=x" } 1 .. 1001)], 413, { ok => JSON::PP::false }],
        ['a foreign recipient' => $variable, [body => urlencode(@ok, to => 'x@elders.nl')], 400, { ok => JSON::PP::false }],
        ['no recipient set'  => $nobody, [body => urlencode(@ok)], 500, { ok => JSON::PP::false }],
        ['another method'    => $script, [method => 'PUT'], 405, { ok => JSON::PP::false }],
        ['an unknown type'   => $script, [type => 'text/plain', body => 'x'], 415, { ok => JSON::PP::false }],
        ['a robot'           => $script, [body => urlencode(@ok, leeg_laten => 'x')], 200, { ok => JSON::PP::true }],
    );
    for my $case (@cases) {
        my ($what, $s, $req, $status, $want) = @$case;
        clear_mails();
        my $res = run_cgi($s, type => $FORM, @$req, env => $accept);
        is($res->{status}, $status, "$what: $status");
        is($res->{headers}{'content-type'}, 'application/json; charset=UTF-8', "$what: JSON in UTF-8");
        my $json = json_of($res);
        ok($json, "$what: well-formed") or diag $res->{body};
        for my $field (sort keys %$want) {
            is_deeply($json->{$field}, $want->{$field}, "$what: $field");
        }
        ok(defined $json->{message} && length $json->{message}, "$what: a message");
        if ($status == 202) { like($json->{reference}, qr/\A[A-Z0-9]{4}-[A-Z0-9]{4}\z/, "$what: the reference") }
        else { ok(!exists $json->{reference}, "$what: no reference") }
    }
    for my $case (['text/html, application/json' => 0], ['application/json;q=0.5, text/html' => 0],
                  ['text/html;q=0.5, application/json' => 1], ['application/json, */*' => 1]) {
        my ($accept_header, $json) = @$case;
        my $res = post_form_with($script, { HTTP_ACCEPT => $accept_header }, @ok);
        like($res->{headers}{'content-type'}, $json ? qr{\Aapplication/json} : qr{\Atext/html}, "Accept: $accept_header");
    }
};

sub post_form_with {
    my ($script, $env, @pairs) = @_;
    clear_mails();
    return run_cgi($script, type => $FORM, body => urlencode(@pairs), env => $env);
}

subtest 'CORS: the listed origins alone, never *' => sub {
    my $script = generate(recipient => 'info@site.nl', required => '',
                          ALLOWED_ORIGINS => q{'https://www.site.nl http://localhost:8080'});
    my @ok = (email => 'jan@voorbeeld.nl');
    for my $origin ('https://www.site.nl', 'http://localhost:8080') {
        my $res = post_form_with($script, { HTTP_ORIGIN => $origin, HTTP_ACCEPT => 'application/json' }, @ok);
        is($res->{headers}{'access-control-allow-origin'}, $origin, "$origin: allowed");
        is($res->{headers}{vary}, 'Origin', "$origin: Vary: Origin");
        my $pre = run_cgi($script, method => 'OPTIONS', type => undef, body => '',
                          env => { HTTP_ORIGIN => $origin, HTTP_ACCESS_CONTROL_REQUEST_METHOD => 'POST' });
        is($pre->{status}, 204, "$origin: preflight 204");
        is($pre->{headers}{'access-control-allow-origin'}, $origin, "$origin: preflight allowed");
        is($pre->{headers}{'access-control-allow-methods'}, 'POST', "$origin: POST only");
        like($pre->{headers}{'access-control-allow-headers'}, qr/\bContent-Type\b/, "$origin: with its headers");
    }
    # An unlisted origin gets the refusal and nothing is sent; the refusal alone is readable,
    # so that the page can tell its visitor why.
    for my $case (['https://evil.example' => 1], ['https://www.site.nl.evil.example' => 1], ['null' => 0], ['*' => 0]) {
        my ($origin, $readable) = @$case;
        my $res = post_form_with($script, { HTTP_ORIGIN => $origin }, @ok);
        is($res->{status}, 403, "$origin: refused");
        is(scalar(mails()), 0, "$origin: nothing sent");
        is($res->{headers}{'access-control-allow-origin'}, $readable ? $origin : undef,
           "$origin: " . ($readable ? 'the refusal readable' : 'no CORS header'));
        my $pre = run_cgi($script, method => 'OPTIONS', type => undef, body => '', env => { HTTP_ORIGIN => $origin });
        ok(!exists $pre->{headers}{'access-control-allow-origin'}, "$origin: preflight not allowed");
    }
    my $none = generate(recipient => 'info@site.nl', required => '');
    is(post_form_with($none, { HTTP_ORIGIN => 'https://www.site.nl' }, @ok)->{status}, 403, 'no origins listed: none allowed');
};

subtest 'the author\'s own thanks page: 303 to an http, https or site address; anything else is ignored' => sub {
    my @ok = (email => 'jan@voorbeeld.nl');
    for my $case (['https://www.site.nl/bedankt.html' => 1], ['http://site.nl' => 1], ['/bedankt.html?x=1' => 1],
                  ['javascript:alert(1)' => 0], ['//evil.example/' => 0], ['/\\evil.example/' => 0],
                  ['ftp://site.nl/' => 0], ['bedankt.html' => 0], ["https://site.nl/\r\nSet-Cookie: x" => 0],
                  ['https:///path' => 0]) {
        my ($url, $used) = @$case;
        (my $perl = $url) =~ s/([\\'])/\\$1/g;
        my $script = generate(recipient => 'info@site.nl', required => '', THANKS_URL => "'$perl'");
        (my $shown = $url) =~ s/[\r\n]/?/g;
        my $res = post_form_with($script, {}, @ok);
        is(scalar(mails()), 1, "$shown: sent");
        if ($used) {
            is($res->{status}, 303, "$shown: 303 See Other");
            is($res->{headers}{location}, $url, "$shown: to the author's page");
        }
        else {
            is($res->{status}, 200, "$shown: ignored, the script's own page");
            ok(!exists $res->{headers}{location}, "$shown: no Location");
        }
        my $json = post_form_with($script, { HTTP_ACCEPT => 'application/json' }, @ok);
        is($json->{status}, 200, "$shown: JSON still gets JSON");
    }
    my $kept = generate(recipient => 'info@site.nl', required => '', MAILS_PER_HOUR => 0, THANKS_URL => q{'/bedankt.html'});
    is(post_form_with($kept, {}, @ok)->{status}, 303, 'a message kept in the spool: 303 as well');
    my $field = generate(recipient => 'info@site.nl', required => '');
    my $res = post_form_with($field, {}, @ok, redirect => 'https://evil.example/', THANKS_URL => 'https://evil.example/');
    is($res->{status}, 200, 'no field of the form chooses where the visitor goes');
};

subtest 'the visitor\'s language: the form\'s field, then the browser, then the setting' => sub {
    my $script = generate(recipient => 'info@site.nl');
    my $english = generate(recipient => 'info@site.nl', LANGUAGE => q{'en'});
    my @cases = (
        ['the field'                      => $script, { }, 'en', 'en'],
        ['the field over the browser'     => $script, { HTTP_ACCEPT_LANGUAGE => 'en' }, 'nl', 'nl'],
        ['the browser: English'           => $script, { HTTP_ACCEPT_LANGUAGE => 'en-GB,en;q=0.9' }, undef, 'en'],
        ['the browser: Dutch preferred'   => $script, { HTTP_ACCEPT_LANGUAGE => 'de, en;q=0.3, nl-BE;q=0.8' }, undef, 'nl'],
        ['the browser: neither, setting nl' => $script, { HTTP_ACCEPT_LANGUAGE => 'fr, de' }, undef, 'nl'],
        ['the browser: neither, setting en' => $english, { HTTP_ACCEPT_LANGUAGE => 'fr' }, undef, 'en'],
        ['nothing, setting en'            => $english, { }, undef, 'en'],
    );
    for my $case (@cases) {
        my ($what, $s, $env, $field, $want) = @$case;
        my $res = post_form_with($s, $env, email => 'jan@voorbeeld.nl', (defined $field ? (form_lang => $field) : ()));
        is($res->{status}, 400, "$what: a field missing");
        my $page = page_of($res);
        like($page, $want eq 'en' ? qr/Please fill in these fields: Message/ : qr/Vul deze velden nog in: Bericht/, "$what: $want");
        like($page, qr/<html lang="$want">/, "$what: <html lang=\"$want\">");
        my $form = get_form($s, %$env);
        like(page_of($form), $want eq 'en' || ($field || '') eq 'en' && 0 ? qr/Contact form/ : qr/Contactformulier/, "$what: the served form")
            unless defined $field;
    }
    my $res = post_form_with($script, { HTTP_ACCEPT_LANGUAGE => 'en' }, email => 'jan@voorbeeld.nl', bericht => 'x');
    like(page_of($res), qr/Uw e-mail is verstuurd!/, 'the author\'s own thanks text stays as typed');
    like(page_of($res), qr/Back to the home page/, 'the script\'s own words in English');
};

subtest 'variable recipient: no choice is the first address; a foreign one is refused' => sub {
    my $script = generate(recipient => 'info@site.nl,verkoop@site.nl', variable => 1, reply => 1,
                          replysubject => 'r', replymessage => 'm', required => '');
    my $res = post_form_with($script, {}, email => 'jan@voorbeeld.nl');
    my @mails = mails();
    is(parse_mail($mails[0]{raw})->{headers}{to}[0], 'info@site.nl', 'no "to": the first address');
    $res = post_form_with($script, {}, email => 'jan@voorbeeld.nl', to => 'verkoop@site.nl');
    is(parse_mail((mails())[0]{raw})->{headers}{to}[0], 'verkoop@site.nl', 'a listed choice');
    $res = post_form_with($script, {}, email => 'jan@voorbeeld.nl', to => 'jan@elders.nl');
    is($res->{status}, 400, 'a foreign one: 400');
    like(page_of($res), qr/niet een van de adressen van deze site/, 'says so');
    is(scalar(mails()), 0, 'and nothing is sent');
};

subtest 'HMAC-SHA-256 as the script computes it is the standard one' => sub {
    my ($digest) = grep { m{/digest\.pl\z} } split ' ', $ENV{VANTREL_MAILER_PARTS} || '';
    ok($digest, 'the part found') or return;
    package Digest::Written { do $digest or die $@ || $! }
    # Keys of one length in turn, as the same key again: the script keeps what it made of a key
    # for its next mark.
    for my $length (0, 1, 55, 56, 63, 64, 65, 200) {
        for my $key ('', 'k' x 32, 'j' x 32, 'k' x 64, 'k' x 65, 'j' x 65) {
            my $data = join '', map { chr(($_ * 31 + $length) % 256) } 1 .. $length;
            is(Digest::Written::hmac_sha256_hex($data, $key), Digest::SHA::hmac_sha256_hex($data, $key),
               "data of $length bytes, a key of " . length($key) . ' (' . substr($key, 0, 1) . ')');
        }
    }
};

done_testing;
