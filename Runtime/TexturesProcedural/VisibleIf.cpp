// The visibility expressions of procedural-material inputs: tokens read with formatted
// scanning, the shunting-yard algorithm into reverse Polish notation, and a stack
// evaluation over booleans and floats. Errors log and leave the input visible.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/TexturesProcedural/ProceduralMaterial.h"

#include <cstdio>
#include <cstring>
#include <deque>

namespace
{
// Bool and float tokens carry their value, input tokens are resolved only when evaluated, and
// operator tokens carry a code. Bool must stay 0 or the default kind, because the reader relies on
// a fresh token being a bool.
enum VisibleIfTokenKind : int
{
    kTokenBool = 0,
    kTokenFloat = 1,
    kTokenInput = 2,
    kTokenOperator = 3
};

// The order of these codes is part of the logic. They index kPrecedence, the range kOpNegate to
// kOpNot marks the unary operators, and a code above kOpNot cannot be evaluated. Inserting a code
// means adjusting the table and checking those comparisons.
enum : int
{
    kOpOr = 0,
    kOpAnd = 1,
    kOpEqual = 2,
    kOpNotEqual = 3,
    kOpGreater = 4,
    kOpGreaterEqual = 5,
    kOpLess = 6,
    kOpLessEqual = 7,
    kOpAdd = 8,
    kOpSubtract = 9,
    kOpMultiply = 10,
    kOpDivide = 11,
    kOpNegate = 12,
    kOpPlus = 13,
    kOpNot = 14,
    kOpOpen = 15,
    kOpClose = 16,
    // Codes 17 to 20 stand for x, y, z and w; the evaluator subtracts 17 to get the scalar index.
    kComponentX = 17
};

// Indexed by operator code; a higher number binds tighter. In "1 + 2 * 3" the multiplication (5)
// does not push out the waiting addition (4), so it is applied first.
const int kPrecedence[21] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 5, 5, 6, 6, 6, 7, 7, 8, 8, 8, 8};

struct VisibleIfToken
{
    int kind = kTokenBool;
    // An operator code for operators and a component code for inputs; bool and float tokens leave
    // it at 0.
    int code = 0;
    bool boolean = false;
    float number = 0.0f;
    // Borrowed from FindInput and kept only while one EvaluateVisibleIf call runs. The value is
    // read from it during evaluation, not when the token is made.
    const SubstanceInput* input = nullptr;
};

const char kEvaluatorPrefix[] = "ProceduralInput VisibleIf evaluator error: ";

void EvaluatorError(const std::string& text)
{
    ErrorString((kEvaluatorPrefix + text).c_str());
}

void EvaluatorWarning(const std::string& text)
{
    WarningString((kEvaluatorPrefix + text).c_str());
}

// Any float other than zero is true, so 0.25 is true. The evaluator swaps inputs for their values
// before they reach its stack, which leaves the input and operator branches as fallbacks that warn
// and lean towards visible.
bool ToBool(const VisibleIfToken& token)
{
    switch (token.kind)
    {
    case kTokenBool:
        return token.boolean;
    case kTokenFloat:
        return token.number != 0.0f;
    case kTokenInput:
        EvaluatorWarning("ProceduralInput token should have been converted to bool already.");
        return true;
    case kTokenOperator:
        EvaluatorWarning("converting an operator to a bool is not supported.");
        return true;
    default:
        EvaluatorWarning("unknown operator type during to-bool conversion.");
        return true;
    }
}

// Booleans become 1 or 0, which is what lets a flag be compared with a number. The fallbacks
// return 1, the counterpart of true in ToBool.
float ToFloat(const VisibleIfToken& token)
{
    switch (token.kind)
    {
    case kTokenBool:
        return token.boolean ? 1.0f : 0.0f;
    case kTokenFloat:
        return token.number;
    case kTokenInput:
        EvaluatorWarning("ProceduralInput token should have been converted to float already.");
        return 1.0f;
    case kTokenOperator:
        EvaluatorWarning("converting an operator to a float is not supported.");
        return 1.0f;
    default:
        EvaluatorWarning("unknown operator type during to-float conversion.");
        return 1.0f;
    }
}

VisibleIfToken MakeOperator(int code)
{
    VisibleIfToken token;
    token.kind = kTokenOperator;
    token.code = code;
    return token;
}

// Reads one token from text; false at the end or on an error (then the flag is set).
bool ReadVisibleIfToken(VisibleIfToken& token, const char* text, const ProceduralMaterial& material,
                        int& consumed, bool& error)
{
    // The attempts below run in a fixed order: signs, numbers, two-character operators, single
    // characters, input names, then the words true and false. A failed scan leaves text where it
    // was, so the next attempt starts from the same place.
    consumed = 0;
    char one[2] = {0, 0};
    int n = 0;
    // Signs go before numbers because %f would take "-1" whole, and "2 -1" would turn into two
    // operands without an operator. %1s skips leading white space and %n counts it, so consumed
    // covers the blanks as well.
    if (std::sscanf(text, "%1s%n", one, &n) == 1 && (one[0] == '+' || one[0] == '-'))
    {
        // Every sign is returned as a binary operator; ConvertVisibleIfToRPN turns it into a unary
        // one where the context asks for that.
        token = MakeOperator(one[0] == '+' ? kOpAdd : kOpSubtract);
        consumed = n;
        return true;
    }
    float number = 0.0f;
    n = 0;
    if (std::sscanf(text, "%f%n", &number, &n) == 1)
    {
        token = VisibleIfToken();
        token.kind = kTokenFloat;
        token.number = number;
        consumed = n;
        return true;
    }
    char two[3] = {0, 0, 0};
    n = 0;
    // Pairs are tried before single characters, otherwise ">=" would be read as ">" and leave a
    // lone "=". %2s stops at white space, so "> 0" yields one character here and fails the length
    // check.
    if (std::sscanf(text, "%2s%n", two, &n) == 1 && std::strlen(two) == 2)
    {
        static const struct
        {
            const char* text;
            int code;
        } kPairs[] = {{"||", kOpOr},       {"&&", kOpAnd},          {"==", kOpEqual},
                      {"!=", kOpNotEqual}, {">=", kOpGreaterEqual}, {"<=", kOpLessEqual}};
        for (const auto& pair : kPairs)
            if (std::strcmp(two, pair.text) == 0)
            {
                token = MakeOperator(pair.code);
                consumed = n;
                return true;
            }
    }
    n = 0;
    if (std::sscanf(text, "%1s%n", one, &n) == 1)
    {
        int code = -1;
        switch (one[0])
        {
        case '!':
            code = kOpNot;
            break;
        // Square brackets act as parentheses and are not told apart from them. The brackets of
        // input["A"] do not get here, since the name scan takes them along with the word before
        // them.
        case '(':
        case '[':
            code = kOpOpen;
            break;
        case ')':
        case ']':
            code = kOpClose;
            break;
        case '*':
            code = kOpMultiply;
            break;
        case '/':
            code = kOpDivide;
            break;
        case '<':
            code = kOpLess;
            break;
        case '>':
            code = kOpGreater;
            break;
        default:
            break;
        }
        // A character that is no operator leaves -1 and falls through to the names and words
        // below.
        if (code >= 0)
        {
            token = MakeOperator(code);
            consumed = n;
            return true;
        }
    }
    char name[128] = {0};
    n = 0;
    // sscanf returns 1 as soon as the name is read, even if the closing quote and bracket are
    // absent. In that case %n is not reached and n stays 0, so n > 0 is the real proof of a
    // complete match.
    bool named = std::sscanf(text, " input[\"%127[a-zA-Z0-9_$]\"]%n", name, &n) == 1 && n > 0;
    if (!named)
    {
        n = 0;
        // The character set has no dot, so for "input.V.y" the name ends at V and ".y" is left for
        // the component scan.
        named = std::sscanf(text, " input.%127[a-zA-Z0-9_$]%n", name, &n) == 1 && n > 0;
    }
    if (named)
    {
        const SubstanceInput* input = material.FindInput(name);
        consumed = n;
        token = VisibleIfToken();
        // An unknown input is no error: it becomes the constant true, or 1 in a comparison.
        if (input == nullptr)
        {
            token.kind = kTokenBool;
            token.boolean = true;
            return true;
        }
        token.kind = kTokenInput;
        // Without a suffix the first component is meant, so "input.V" equals "input.V.x".
        token.code = kComponentX;
        token.input = input;
        char component[2] = {0, 0};
        int m = 0;
        if (std::sscanf(text + consumed, ".%1[xyzw]%n", component, &m) == 1 && m > 0)
        {
            const int index = component[0] == 'x' ? 0 : component[0] == 'y' ? 1 : component[0] == 'z' ? 2 : 3;
            // For a one-component input, y has index 1, which is not below 1, and the expression
            // is reported.
            if (index >= InputComponentCount(input->internalType))
            {
                EvaluatorError(Format("component %c does not exist for input %s.", component[0], name));
                error = true;
                return false;
            }
            token.code = kComponentX + index;
            consumed += m;
        }
        return true;
    }
    // Five letters and the terminator. Each scan width equals the length of its word, so "true)"
    // gives true and leaves the parenthesis for the next read.
    char word[6] = {0};
    n = 0;
    if (std::sscanf(text, "%4s%n", word, &n) == 1 && std::strcmp(word, "true") == 0)
    {
        token = VisibleIfToken();
        // The kind is not set here because a fresh token is already a bool.
        token.boolean = true;
        consumed = n;
        return true;
    }
    n = 0;
    if (std::sscanf(text, "%5s%n", word, &n) == 1 && std::strcmp(word, "false") == 0)
    {
        token = VisibleIfToken();
        token.boolean = false;
        consumed = n;
        return true;
    }
    // Trailing white space is a normal end, so a blank expression produces no message.
    const char* rest = text;
    while (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\r' || *rest == '\v' || *rest == '\f')
        ++rest;
    if (*rest == '\0')
        return false;
    EvaluatorError(Format("unrecognized token at the end of the visibleIf expression: %s", text));
    error = true;
    return false;
}

// Operands go straight to the output while operators wait on a stack until one that does not bind
// tighter arrives: "2 * (1 + 2) == 6" becomes 2 1 2 + * 6 ==. There is no failure result; after an
// error the output keeps what was converted so far and is evaluated all the same.
void ConvertVisibleIfToRPN(const std::string& expression, std::deque<VisibleIfToken>& output,
                           const ProceduralMaterial& material)
{
    std::deque<VisibleIfToken> stack;
    const char* at = expression.c_str();
    bool error = false;
    bool afterOperator = true; // the start counts as after "("
    int lastOperator = kOpOpen;
    VisibleIfToken token;
    int consumed = 0;
    while (ReadVisibleIfToken(token, at, material, consumed, error))
    {
        at += consumed;
        if (error)
            return;
        if (token.kind != kTokenOperator)
        {
            output.push_back(token);
            afterOperator = false;
            continue;
        }
        // A sign is unary at the start, after an opening parenthesis or after another operator. In
        // "2 - -1" the first minus subtracts and the second negates; in "(1) - 2" it subtracts.
        if ((token.code == kOpAdd || token.code == kOpSubtract) && afterOperator && lastOperator != kOpClose)
            token.code = token.code == kOpAdd ? kOpPlus : kOpNegate;
        afterOperator = true;
        lastOperator = token.code;
        // Stays on the stack as a barrier: operators inside the parentheses cannot push out those
        // waiting before them.
        if (token.code == kOpOpen)
        {
            stack.push_back(token);
            continue;
        }
        if (token.code == kOpClose)
        {
            // A closing parenthesis ends an operand.
            afterOperator = false;
            bool matched = false;
            // Moves the operators of this group to the output and drops the opening parenthesis,
            // so a matched pair leaves no trace there.
            while (!stack.empty())
            {
                VisibleIfToken top = stack.back();
                stack.pop_back();
                if (top.code == kOpOpen)
                {
                    matched = true;
                    break;
                }
                output.push_back(top);
            }
            if (!matched)
            {
                // By now the whole stack has been moved to the output, so "1 > 0)" is still
                // evaluated as 1 > 0. Text after the stray parenthesis is not read.
                EvaluatorError("mismatched parentheses.");
                return;
            }
            continue;
        }
        // Popping on equal precedence makes binary operators group from the left: 8 / 4 / 2 is (8
        // / 4) / 2 = 1.
        while (!stack.empty() && stack.back().code != kOpOpen &&
               kPrecedence[stack.back().code] >= kPrecedence[token.code])
        {
            output.push_back(stack.back());
            stack.pop_back();
        }
        stack.push_back(token);
    }
    // Also runs after a read error. An opening parenthesis that was not closed is moved out as
    // well, and the evaluator reports it.
    while (!stack.empty())
    {
        output.push_back(stack.back());
        stack.pop_back();
    }
}

VisibleIfToken BoolToken(bool value)
{
    VisibleIfToken token;
    token.kind = kTokenBool;
    token.boolean = value;
    return token;
}

VisibleIfToken FloatToken(float value)
{
    VisibleIfToken token;
    token.kind = kTokenFloat;
    token.number = value;
    return token;
}

bool EvaluateVisibleIfRPN(std::deque<VisibleIfToken>& queue)
{
    // Nothing to evaluate means visible; this covers blank text and an error on the first token.
    if (queue.empty())
        return true;
    std::vector<VisibleIfToken> stack;
    // The result of the latest operator, used to stand in when an unclosed parenthesis is met.
    VisibleIfToken previous = BoolToken(false);
    for (const VisibleIfToken& token : queue)
    {
        if (token.kind == kTokenBool || token.kind == kTokenFloat)
        {
            stack.push_back(token);
            continue;
        }
        if (token.kind == kTokenInput)
        {
            // Type 0 inputs are read as booleans from the first scalar whatever component was
            // named. For the others, the mask keeps the index within the four scalars.
            if (token.input->type == 0)
                stack.push_back(BoolToken(token.input->value.scalar[0] != 0.0f));
            else
                stack.push_back(FloatToken(token.input->value.scalar[(token.code - kComponentX) & 3]));
            continue;
        }
        const int code = token.code;
        // Only unclosed opening parentheses get this far. For "(1 > 0" the comparison has left
        // true on the stack; it is popped and the same result is pushed back, so the answer
        // stands. Two lines are logged for each such token, and the tests count both.
        if (code > kOpNot)
        {
            EvaluatorError("unrecognized operand during RPN evaluation.");
            EvaluatorError("unrecognized operand during RPN evaluation.");
            if (!stack.empty())
                stack.pop_back();
            stack.push_back(previous);
            continue;
        }
        const bool unary = code >= kOpNegate;
        // Guards the pops below: "1 >" has one operand for a binary operator, so evaluation ends
        // as visible.
        if (stack.size() < (unary ? 1u : 2u))
        {
            EvaluatorError("not enough operands during RPN evaluation.");
            return true;
        }
        VisibleIfToken result;
        if (unary)
        {
            const VisibleIfToken operand = stack.back();
            stack.pop_back();
            if (code == kOpNegate)
                result = FloatToken(-ToFloat(operand));
            else if (code == kOpPlus)
                result = FloatToken(ToFloat(operand));
            else
                result = BoolToken(!ToBool(operand));
        }
        else
        {
            // The right operand was pushed last and comes off first; swapping the two pops would
            // turn 5 - 3 into 3 - 5.
            const VisibleIfToken right = stack.back();
            stack.pop_back();
            const VisibleIfToken left = stack.back();
            stack.pop_back();
            switch (code)
            {
            case kOpOr:
                // Both operands were evaluated before the operator was reached, so the left one
                // does not keep errors on the right from being reported.
                result = BoolToken(ToBool(left) || ToBool(right));
                break;
            case kOpAnd:
                result = BoolToken(ToBool(left) && ToBool(right));
                break;
            case kOpEqual:
                // Exact comparison as floats: true equals 1 but not 2.
                result = BoolToken(ToFloat(left) == ToFloat(right));
                break;
            case kOpNotEqual:
                result = BoolToken(ToFloat(left) != ToFloat(right));
                break;
            case kOpGreater:
                result = BoolToken(ToFloat(left) > ToFloat(right));
                break;
            case kOpGreaterEqual:
                result = BoolToken(ToFloat(left) >= ToFloat(right));
                break;
            case kOpLess:
                result = BoolToken(ToFloat(left) < ToFloat(right));
                break;
            case kOpLessEqual:
                result = BoolToken(ToFloat(left) <= ToFloat(right));
                break;
            case kOpAdd:
                result = FloatToken(ToFloat(left) + ToFloat(right));
                break;
            case kOpSubtract:
                result = FloatToken(ToFloat(left) - ToFloat(right));
                break;
            case kOpMultiply:
                result = FloatToken(ToFloat(left) * ToFloat(right));
                break;
            // Division is the one binary code left. With IEEE floats a zero divisor gives infinity
            // or NaN, not a failure.
            default:
                result = FloatToken(ToFloat(left) / ToFloat(right));
                break;
            }
        }
        stack.push_back(result);
        previous = result;
    }
    // Each token leaves at least one value or returns, so the stack is not empty here. "1 2"
    // leaves two values, is reported and counts as visible.
    if (stack.size() == 1)
        return ToBool(stack.back());
    EvaluatorError("too many operands left in the stack at the end of RPN evaluation.");
    return true;
}
} // namespace

// Conversion errors are logged but not passed on, so the evaluator may be working on a shortened
// queue.
bool EvaluateVisibleIf(const ProceduralMaterial& material, const std::string& expression)
{
    std::deque<VisibleIfToken> queue;
    ConvertVisibleIfToRPN(expression, queue, material);
    return EvaluateVisibleIfRPN(queue);
}

// Looks only at the expression of the named input; an input without one is visible and nothing is
// parsed.
bool IsInputVisible(const ProceduralMaterial& material, const std::string& inputName)
{
    const SubstanceInput* input = material.FindInput(inputName);
    if (input == nullptr || input->visibleIf.empty())
        return true;
    return EvaluateVisibleIf(material, input->visibleIf);
}
