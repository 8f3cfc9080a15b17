// A library a game ships with a class library's key (delay-signed with the standard public key):
// not one of the runtime's own, so the runtime's folder does not hold it.
public static class AheadKeyedStatics
{
    public static int value = 2;
    public static int Note() { return value; }
}
