# Compiled on first use: the contact form the script serves at its own address, made from its
# settings so that it always matches them, with the time token that tells people from robots.

# The served form, whatever the query: a shared link carries words of other sites.
sub form_page {
    return page('200 OK', [], form_parts([], {}, undef));
}

# The names the message box goes by, Dutch and English.
my @MESSAGE_NAMES = qw(bericht message);

# The name of the form's message box: the one the required fields name, else the one of the
# script's language.
sub message_field {
    my %message = map { ($_ => 1) } @MESSAGE_NAMES;
    my ($named) = grep { $message{$_} } required_names($REQUIRED);
    return $named if defined $named;
    return $LANGUAGE eq 'en' ? 'message' : 'bericht';
}

# The fields of the form, in order, each [name, kind, label]: the recipient to choose (when
# there is a choice), name, e-mail, every other required field, the message, then any other
# field the visitor sent.
sub form_fields {
    my ($typed) = @_;
    my @required = required_names($REQUIRED);
    my $message = message_field();
    my %own = map { ($_ => 1) } 'to', 'name', 'email', $message;
    # One address is no choice, and would only publish it.
    my @site = $recipient eq 'to' ? address_list($RECIPIENTS) : ();
    my @fields = (
        (@site > 1 ? (['to', 'select', text('label_to')]) : ()),
        ['name',  'name',  text('label_name')],
        ['email', 'email', text('label_email')],
        (map { [$_, 'text', $_] } grep { !$own{$_} } @required),
        [$message, 'textarea', text('label_message')],
    );
    my %known = map { ($_->[0] => 1) } @fields;
    push @fields, map { [$_, 'text', $_] } grep { !$known{$_}++ } map { $_->[0] } @{$typed};
    return @fields;
}

# The page's pieces: its heading, the form with the values and errors given, and the token
# when the private folder can sign one.
sub form_parts {
    my ($typed, $errors, $problem) = @_;
    my ($dir) = private_dir();
    # The form again keeps the token of the form as first served.
    my $token = defined $request{token} ? $request{token} : defined $dir ? eval { form_token($dir) } : undef;
    return (
        '<h1>' . html(text('form_title')) . "</h1>\n",
        (defined $problem ? '<p class="fout" role="alert">' . html($problem) . "</p>\n" : ()),
        form_html($typed, $errors, $token)
    );
}

# The form as HTML, posting to $action, by default the script's own path. Without a token and
# values, it is the form to copy.
sub form_html {
    my ($typed, $errors, $token, $action) = @_;
    my %value;
    for (@{$typed}) { $value{$_->[0]} = $_->[1] unless exists $value{$_->[0]} }
    my %required = map { ($_ => 1) } required_names($REQUIRED);
    $action = defined $ENV{SCRIPT_NAME} ? $ENV{SCRIPT_NAME} : q{} unless defined $action;
    my @html = ('<form method="post" accept-charset="UTF-8" action="' . attribute($action) . "\">\n");
    my $n = 0;
    for my $field (form_fields($typed)) {
        my ($name, $kind, $label) = @{$field};
        my $id = 'veld-' . ++$n;
        my $error = $errors->{$name};
        my @attributes = (qq{id="$id"}, 'name="' . attribute($name) . '"');
        push @attributes, 'required'                                         if $required{$name};
        push @attributes, qq{aria-invalid="true" aria-describedby="fout-$n"} if defined $error;
        my $typed_value = defined $value{$name} ? $value{$name} : q{};
        my $control =
              $kind eq 'textarea' ? "<textarea @attributes rows=\"6\" cols=\"40\">" . html($typed_value) . '</textarea>'
            : $kind eq 'select'   ? recipient_choice(\@attributes, $typed_value)
            : $kind eq 'email'
            ? qq{<input type="email" @attributes autocomplete="email" value="} . attribute($typed_value) . '">'
            : $kind eq 'name'
            ? qq{<input type="text" @attributes autocomplete="name" value="} . attribute($typed_value) . '">'
            : qq{<input type="text" @attributes value="} . attribute($typed_value) . '">';
        push @html,
              qq{<p><label for="$id">}
            . html($label)
            . ($required{$name} ? ' <span class="verplicht">' . html(text('required')) . '</span>' : q{})
            . "</label><br>\n$control"
            . (defined $error ? qq{<br>\n<span class="fout" id="fout-$n">} . html($error) . '</span>' : q{})
            . "</p>\n";
    }
    # Out of sight for people, skipped by Tab, never filled in by the browser, not read out;
    # not type="hidden", which robots leave alone.
    push @html,
          qq{<div style="position: absolute; left: -10000px;" aria-hidden="true">\n}
        . '<label>'
        . html(text('trap_label'))
        . ' <input type="text" name="'
        . attribute($HONEYPOT)
        . qq{" value="" tabindex="-1" autocomplete="off"></label>\n}
        . "</div>\n",
        qq{<input type="hidden" name="$LANGUAGE_FIELD" value="} . language() . qq{">\n},
        (defined $token ? qq{<input type="hidden" name="$TIME_FIELD" value="$token">\n} : ()),
        '<p><button type="submit">' . html(text('send')) . "</button></p>\n</form>\n";
    return @html;
}

# The choice among the site's addresses, the first chosen unless the visitor chose another.
sub recipient_choice {
    my ($attributes, $chosen) = @_;
    my @site = address_list($RECIPIENTS);
    return
          "<select @{$attributes}>"
        . join(q{}, map { '<option' . (lc $_ eq lc $chosen ? ' selected' : q{}) . '>' . html($_) . '</option>' } @site)
        . '</select>';
}

# A token of the time the form was served, signed with the private folder's key; the part
# of the time token checks it when it comes back.
sub form_token {
    my ($dir) = @_;
    my $now = time;
    return "$now-" . substr hmac_sha256_hex("$TIME_FIELD $now", private_key($dir)), 0, 32;
}
