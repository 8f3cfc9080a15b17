// A library the patched-IL assembly is compiled against and that is beside it when it runs:
// no type initializer.
public static class AheadPresentStatics
{
    public static int value;
}
