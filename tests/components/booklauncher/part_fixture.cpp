// A part to load: one function to find and call.
extern "C" __attribute__((visibility("default"))) int fixture_answer()
{
    return 42;
}
