// A library the patched-IL assembly is compiled against and that is not there when it runs.
public static class AheadAbsentStatics
{
    public static int value = 1;
    public static int Note() { return value; }
}
