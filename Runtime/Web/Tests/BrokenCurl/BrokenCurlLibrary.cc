// A shared library installed as "libcurl.so.4" that is not libcurl: it loads, but exports
// none of curl's functions (a broken or foreign install). Its source is a .cc file so that
// the module's test program, which takes every .cpp file below Tests, leaves it out.

extern "C" __attribute__((visibility("default"))) int ZelvaBrokenCurlMarker()
{
    return 4;
}
