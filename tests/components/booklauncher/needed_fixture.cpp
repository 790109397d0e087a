// A library that a part needs and the loader will not find.
extern "C" __attribute__((visibility("default"))) int needed_value()
{
    return 7;
}
