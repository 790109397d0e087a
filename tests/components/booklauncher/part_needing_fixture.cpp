// A part that needs libpagora-test-needed.so.
extern "C" int needed_value();

extern "C" __attribute__((visibility("default"))) int fixture_answer()
{
    return needed_value() * 6;
}
