# Compiled on first use: the served form again, with what the visitor typed and an error
# beside each field that needs one; the form first served does without it.

# A post that misses a required field or has an invalid e-mail address: the form again, as
# the visitor filled it in, with the errors beside their fields; JSON names the fields.
# A time token sent too soon, a second time or too late ($again: young, used or old) asks
# for the form to be sent once more; JSON gives that as its reason.
sub form_again {
    my ($typed, $missing, $bad_email, $again) = @_;
    # The visitor reads the fields by their labels; JSON names them for the page's code.
    my %label = map { ($_->[0] => $_->[2]) } form_fields($typed);
    my @labels = map { defined $label{$_} ? $label{$_} : $_ } @{$missing};
    my $message = join q{ }, (@labels ? text('missing_list', join ', ', @labels) : ()),
        ($bad_email ? text('bad_email') : ()), ($again ? text("again_$again") : ());
    return json_answer(
        '400 Bad Request', [],
        ok => 0,
        message => $message,
        missing => $missing,
        ($bad_email ? (invalid => ['email'])     : ()),
        ($again     ? (reason => "token_$again") : ())
    ) if $request{answer_json};
    my %errors = map { ($_ => text('missing_field')) } @{$missing};
    $errors{email} = text('bad_email') if $bad_email;
    return page(
        '400 Bad Request',
        [],
        form_parts($typed, \%errors, (@{$missing} ? text('missing_title') . q{. } : q{}) . $message),
        ($SHOW_ON_MISSING eq '1' ? values_table($typed) : ())
    );
}
