// A library that loads but offers no publishing, as one of another build would.
extern "C" int vantrel_not_publishing();
extern "C" int vantrel_not_publishing() { return 0; }
