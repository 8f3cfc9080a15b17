// Methods whose bodies the compile-ahead tests patch: each marker constant (ldc.i4 and its four
// bytes) is overwritten with a call or a static field access of a token that does not resolve.
// Others reach a library that is absent at run time, or one that is there.
public static class AheadPatched
{
    static void Consume(int value) {}
    public static void CallPastMemberReferences() { Consume(0x5A5A5A01); }
    public static void CallPastMethodSpecs() { Consume(0x5A5A5A02); }
    public static void FieldPastMemberReferences() { Consume(0x5A5A5A03); }
    public static void FieldPastFields() { Consume(0x5A5A5A04); }
    public static void FieldTokenOfAType() { Consume(0x5A5A5A05); }
    public static void ReadsAbsentLibrary() { Consume(AheadAbsentStatics.value); }
    public static void CallsAbsentLibrary() { Consume(AheadAbsentStatics.Note()); }
    public static void ReadsPresentLibrary() { Consume(AheadPresentStatics.value); }
}
