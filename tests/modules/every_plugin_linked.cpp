// Linked with every plug-in's libraries whole (see CMakeLists.txt): that the link succeeds is the
// test, since two plug-ins defining one name outside their namespaces cannot link together.

int main()
{
    return 0;
}
