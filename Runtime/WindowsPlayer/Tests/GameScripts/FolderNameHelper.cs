// A second assembly of the game, beside Assembly-CSharp.dll in the data folder's "Managed":
// the runtime loads it when the game script first uses it.
public static class FolderNameHelper
{
    public static string Greeting() { return "the second assembly answers"; }
}
